# Helpers of the configure-time art scripts (app/res/*_art.cmake,
# VXBASE/res/vxbase_art.cmake): pictures drawn as text there become bitmap,
# icon and cursor bytes here, written as resource script words or as a
# binary file.
include_guard(GLOBAL)

# Little-endian bytes of a number.
function(kv_art_le out value count)
  set(_bytes)
  foreach(_i RANGE 1 ${count})
    math(EXPR _b "${value} & 255")
    math(EXPR value "${value} >> 8")
    list(APPEND _bytes ${_b})
  endforeach()
  set(${out} ${_bytes} PARENT_SCOPE)
endfunction()

# A BITMAPINFOHEADER: kv_art_info_header(<out> width height bits image_size
# [colours_used]).
function(kv_art_info_header out width height bits image_size)
  set(_used 0)
  if(ARGC GREATER 5)
    set(_used ${ARGV5})
  endif()
  set(_h)
  foreach(_field "40;4" "${width};4" "${height};4" "1;2" "${bits};2" "0;4" "${image_size};4"
                 "0;4" "0;4" "${_used};4" "0;4")
    list(GET _field 0 _v)
    list(GET _field 1 _n)
    kv_art_le(_b ${_v} ${_n})
    list(APPEND _h ${_b})
  endforeach()
  set(${out} ${_h} PARENT_SCOPE)
endfunction()

# Bytes as comma-separated 16-bit words, eight to a line (an odd count is
# padded with a zero byte).
function(kv_art_words out bytes)
  list(LENGTH bytes _n)
  math(EXPR _odd "${_n} % 2")
  if(_odd)
    list(APPEND bytes 0)
    math(EXPR _n "${_n} + 1")
  endif()
  set(_text "")
  set(_col 0)
  math(EXPR _last "${_n} - 2")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _j "${_i} + 1")
    list(GET bytes ${_i} _lo)
    list(GET bytes ${_j} _hi)
    math(EXPR _w "${_lo} + ${_hi} * 256" OUTPUT_FORMAT HEXADECIMAL)
    if(_i EQUAL _last)
      string(APPEND _text "  ${_w}\n")
    elseif(_col EQUAL 7)
      string(APPEND _text "  ${_w},\n")
      set(_col 0)
    else()
      string(APPEND _text "  ${_w},")
      math(EXPR _col "${_col} + 1")
    endif()
  endforeach()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# Writes bytes to a binary file through printf's octal escapes (CMake
# cannot write a zero byte itself); the file changes only when they do.
function(kv_art_write_binary file bytes)
  set(_escaped "")
  foreach(_b ${bytes})
    math(EXPR _o2 "${_b} / 64")
    math(EXPR _o1 "(${_b} / 8) % 8")
    math(EXPR _o0 "${_b} % 8")
    string(APPEND _escaped "\\${_o2}${_o1}${_o0}")
  endforeach()
  execute_process(COMMAND printf "${_escaped}" OUTPUT_FILE ${file}.new RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot write ${file}")
  endif()
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()
