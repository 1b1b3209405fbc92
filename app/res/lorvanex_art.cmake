# Makes the program's own icon (resource 6400 of Lorvanex.exe): 32 x 32,
# true colour, drawn below as text, written as an icon file at configure
# time. lorvanex_write_icon(<file.ico>) writes it only when it changed.
#   B blue ground, W white letter, Y yellow bar, . transparent

set(_LVX_ICON
  "................................"
  "..BBBBBBBBBBBBBBBBBBBBBBBBBBBB.."
  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBWWWWWWWWWWWWWWWWWBBBBBBBB."
  ".BBBBBWWWWWWWWWWWWWWWWWBBBBBBBB."
  ".BBBBBWWWWWWWWWWWWWWWWWBBBBBBBB."
  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB."
  ".BBBBBYYYYYYYYYYYYYYYYYYYYYBBBB."
  ".BBBBBYYYYYYYYYYYYYYYYYYYYYBBBB."
  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB."
  "..BBBBBBBBBBBBBBBBBBBBBBBBBBBB.."
  "................................")

include(KvArt)

function(lorvanex_write_icon file)
  # BITMAPINFOHEADER of double height (colour image and mask), 24 bits.
  kv_art_info_header(_image 32 64 24 3072)
  # Colour rows bottom-up, blue green red.
  foreach(_row RANGE 31 0 -1)
    list(GET _LVX_ICON ${_row} _line)
    foreach(_col RANGE 0 31)
      string(SUBSTRING "${_line}" ${_col} 1 _c)
      if(_c STREQUAL "B")
        list(APPEND _image 160 64 0)
      elseif(_c STREQUAL "W")
        list(APPEND _image 255 255 255)
      elseif(_c STREQUAL "Y")
        list(APPEND _image 0 208 255)
      else()
        list(APPEND _image 0 0 0)
      endif()
    endforeach()
  endforeach()
  kv_art_icon_mask(_mask 32 ${_LVX_ICON})
  kv_art_write_icon(${file} 32 "${_image};${_mask}")
endfunction()
