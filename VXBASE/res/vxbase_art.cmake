# Makes the images of the window class library's resources: a 16 x 16
# true-colour test bitmap (raw resource data for the resource compiler) and
# the 32 x 32 monochrome help cursor (an arrow with a question mark, drawn
# below as text) as a cursor file beside it. vxbase_write_art(<file>) writes
# the resource script part and the cursor file (only when they changed).

include(KvArt)

# The test bitmap: blue grows to the right, green downwards, red half.
function(_vx_test_bitmap out)
  kv_art_info_header(_bytes 16 16 24 768)
  foreach(_row RANGE 15 0 -1)  # bottom-up
    foreach(_x RANGE 0 15)
      math(EXPR _blue "${_x} * 16")
      math(EXPR _green "${_row} * 16")
      list(APPEND _bytes ${_blue} ${_green} 128)
    endforeach()
  endforeach()
  set(${out} ${_bytes} PARENT_SCOPE)
endfunction()

# The help cursor: X black, o white, . transparent; hot spot at the top left.
set(_VX_HELP_CURSOR
  "X..............................."
  "XX.............................."
  "XoX............................."
  "XooX............................"
  "XoooX..........................."
  "XooooX.........................."
  "XoooooX........................."
  "XooooooX........................"
  "XoooooooX.......XXXXX..........."
  "XooooooooX.....XoooooX.........."
  "XoooooXXXXX...XooXXXooX........."
  "XooXooX.......XooX.XooX........."
  "XoX.XooX.......XX..XooX........."
  "XX..XooX..........XooX.........."
  "X....XooX........XooX..........."
  ".....XooX........XooX..........."
  "......XooX.......XXXX..........."
  "......XooX.......XooX..........."
  ".......XX........XXXX...........")

# Cursor image: header (double height: XOR and AND masks), a
# black and white colour table, the XOR mask, then the AND mask, bottom-up.
function(_vx_help_cursor out)
  kv_art_info_header(_bytes 32 64 1 256)
  list(APPEND _bytes 0 0 0 0 255 255 255 0)
  list(LENGTH _VX_HELP_CURSOR _rows)
  foreach(_mask xor and)
    foreach(_row RANGE 31 0 -1)
      set(_line "................................")
      if(_row LESS _rows)
        list(GET _VX_HELP_CURSOR ${_row} _line)
      endif()
      foreach(_byte RANGE 0 3)
        set(_v 0)
        foreach(_bit RANGE 0 7)
          math(EXPR _col "${_byte} * 8 + ${_bit}")
          string(SUBSTRING "${_line}" ${_col} 1 _c)
          math(EXPR _v "${_v} * 2")
          if((_mask STREQUAL "xor" AND _c STREQUAL "o") OR (_mask STREQUAL "and" AND _c STREQUAL "."))
            math(EXPR _v "${_v} + 1")
          endif()
        endforeach()
        list(APPEND _bytes ${_v})
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${_bytes} PARENT_SCOPE)
endfunction()

function(vxbase_write_art file)
  _vx_test_bitmap(_bmp)
  kv_art_words(_bmp_text "${_bmp}")
  _vx_help_cursor(_image)
  kv_art_cursor_bytes(_cur 32 0 0 "${_image}")  # hot spot at the top left
  get_filename_component(_dir ${file} DIRECTORY)
  set(_cur_file ${_dir}/vxhelp.cur)
  kv_art_write_binary(${_cur_file} "${_cur}")
  set(_rc "// Made by VXBASE/res/vxbase_art.cmake at configure time: do not edit.\n\n")
  string(APPEND _rc "IDB_VX_TEST 2\nBEGIN\n${_bmp_text}END\n\n")
  string(APPEND _rc "IDCUR_VX_HELP CURSOR \"${_cur_file}\"\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${_rc}" @ONLY)
endfunction()
