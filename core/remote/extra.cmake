# Login mode 2 hashes with the C library's DES crypt(3) (libcrypt) on the
# native side; the Windows side carries its own DES crypt.
if(NOT KV_WINDOWS)
  target_link_libraries(kv_core_remote PRIVATE crypt)
endif()
