# Draws the language library's pictures of the program's frame at configure
# time: the start-up picture, the button bar's bitmaps, the layout buttons',
# the icon buttons' faces, the records display's marker icons, the contents
# tree's state icons and, as icon and cursor files, the record buttons' and the
# viewers' icons and the records display's and contents tree's cursors
# (named in resources/frame_res.h, which frame.rc includes first).
# Each is drawn below as text, one character a pixel (scaled for the
# start-up picture), and written as 16-colour device-independent bitmap
# data for the resource compiler. frame_write_art(<file.rch>) writes the
# resource script part (only when it changed).
#
# Colours: . light grey  w white  k black  b navy  B blue  y yellow  r red
#          g green  d dark grey  c cyan  o orange  l light blue

set(_FRAME_PALETTE ". 192 192 192" "w 255 255 255" "k 0 0 0" "b 128 0 0" "B 192 64 0"
    "y 0 208 255" "r 0 0 192" "g 0 128 0" "d 128 128 128" "c 192 160 0" "o 0 128 240"
    "l 255 200 160")

include(KvArt)

# The 16-colour index of a character.
function(_frame_index out char)
  set(_i 0)
  foreach(_entry ${_FRAME_PALETTE})
    string(SUBSTRING "${_entry}" 0 1 _c)
    if(_c STREQUAL "${char}")
      set(${out} ${_i} PARENT_SCOPE)
      return()
    endif()
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(${out} 2 PARENT_SCOPE)  # anything else is black
endfunction()

# The resource text of one picture: id, scale, rows (top first).
function(_frame_bitmap out id scale)
  set(_rows ${ARGN})
  list(LENGTH _rows _height)
  list(GET _rows 0 _first)
  string(LENGTH "${_first}" _width)
  math(EXPR _w "${_width} * ${scale}")
  math(EXPR _h "${_height} * ${scale}")
  math(EXPR _stride "((${_w} * 4 + 31) / 32) * 4")
  math(EXPR _size "${_stride} * ${_h}")
  kv_art_info_header(_head ${_w} ${_h} 4 ${_size} 16)
  set(_palette)
  set(_count 0)
  foreach(_entry ${_FRAME_PALETTE})
    string(REPLACE " " ";" _parts "${_entry}")
    list(GET _parts 1 _b)
    list(GET _parts 2 _g)
    list(GET _parts 3 _r)
    list(APPEND _palette ${_b} ${_g} ${_r} 0)
    math(EXPR _count "${_count} + 1")
  endforeach()
  foreach(_i RANGE ${_count} 15)
    list(APPEND _palette 0 0 0 0)
  endforeach()
  kv_art_words(_text "${_head};${_palette}")
  # Rows bottom-up; each art row once, then repeated.
  math(EXPR _pad "${_stride} - (${_w} + 1) / 2")
  math(EXPR _lastrow "${_height} - 1")
  math(EXPR _lastcol "${_width} - 1")
  set(_pixels "")
  foreach(_r RANGE ${_lastrow} 0 -1)
    list(GET _rows ${_r} _line)
    set(_nibbles)
    foreach(_c RANGE 0 ${_lastcol})
      string(SUBSTRING "${_line}" ${_c} 1 _ch)
      _frame_index(_ix "${_ch}")
      foreach(_s RANGE 1 ${scale})
        list(APPEND _nibbles ${_ix})
      endforeach()
    endforeach()
    list(LENGTH _nibbles _nn)
    math(EXPR _odd "${_nn} % 2")
    if(_odd)
      list(APPEND _nibbles 0)
      list(LENGTH _nibbles _nn)
    endif()
    set(_bytes)
    math(EXPR _lastn "${_nn} - 2")
    foreach(_k RANGE 0 ${_lastn} 2)
      math(EXPR _k2 "${_k} + 1")
      list(GET _nibbles ${_k} _hi)
      list(GET _nibbles ${_k2} _lo)
      math(EXPR _byte "${_hi} * 16 + ${_lo}")
      list(APPEND _bytes ${_byte})
    endforeach()
    if(_pad GREATER 0)
      foreach(_p RANGE 1 ${_pad})
        list(APPEND _bytes 0)
      endforeach()
    endif()
    kv_art_words(_row "${_bytes}")
    string(REGEX REPLACE "\n$" ",\n" _row "${_row}")
    foreach(_s RANGE 1 ${scale})
      string(APPEND _pixels "${_row}")
    endforeach()
  endforeach()
  string(REGEX REPLACE ",\n$" "\n" _pixels "${_pixels}")
  string(REGEX REPLACE "\n$" ",\n" _text "${_text}")
  set(${out} "${id} 2\nBEGIN\n${_text}${_pixels}END\n\n" PARENT_SCOPE)
endfunction()

# ---- the pictures ---------------------------------------------------------------------

set(_START
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwwwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbwwwwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyybb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbllllllllllllllllllllllllllllllllllllbb"
  "bbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbb"
  "bbllllllllllllllllllllllllllllllllllllbb"
  "bbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbb"
  "bbllllllllllllllllllllllllllllllllllllbb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")

set(_OPEN  # a stack of discs
  "................"
  "....dddddddd...."
  "..ddccccccccdd.."
  ".dccccccccccccd."
  ".dccccbbbbccccd."
  ".dccccccccccccd."
  "..ddccccccccdd.."
  "..dcddddddddcd.."
  ".dccccccccccccd."
  ".dccccbbbbccccd."
  ".dccccccccccccd."
  "..ddccccccccdd.."
  "....dddddddd...."
  "................"
  "................"
  "................")
set(_PRINT
  "................"
  "....wwwwwww....."
  "....wkkkkkw....."
  "....wwwwwww....."
  "....wkkkkkw....."
  "..ddddddddddd..."
  ".dwwwwwwwwwwwd.."
  ".dwwwwwwwwwgwd.."
  ".dwwwwwwwwwwwd.."
  ".ddddddddddddd.."
  ".dd.wwwwwww.dd.."
  "....wkkkkkw....."
  "....wwwwwww....."
  "................"
  "................"
  "................")
set(_DOWNLOAD
  "................"
  "......rrr......."
  "......rrr......."
  "......rrr......."
  "....rrrrrrr....."
  ".....rrrrr......"
  "......rrr......."
  ".......r........"
  ".bbbbbbbbbbbbb.."
  ".bbwwwwwwwwwbb.."
  ".bbwwwwwwwwwbb.."
  ".bbbbbbbbbbbbb.."
  ".bbbbbkkkbbbbb.."
  ".bbbbbkkkbbbbb.."
  ".bbbbbbbbbbbbb.."
  "................")
set(_SEARCH
  "................"
  "....kkkk........"
  "...kllllk......."
  "..kllwwllk......"
  "..klwwlllk......"
  "..kllllllk......"
  "...kllllk......."
  "....kkkkkk......"
  "........kkk....."
  ".........kkk...."
  "..........kkk..."
  "...........kk..."
  "................"
  "................"
  "................"
  "................")
set(_INDEX
  "................"
  ".kkkkkkkkkkkkk.."
  ".kwwwwwwwwwwwk.."
  ".kwBBwwkkkkkwk.."
  ".kwBwBwwwwwwwk.."
  ".kwBBBwkkkkwwk.."
  ".kwBwBwwwwwwwk.."
  ".kwwwwwkkkkkwk.."
  ".kwwwwwwwwwwwk.."
  ".kwkkkkkkkkwwk.."
  ".kwwwwwwwwwwwk.."
  ".kwkkkkkkwwwwk.."
  ".kwwwwwwwwwwwk.."
  ".kkkkkkkkkkkkk.."
  "................"
  "................")
set(_TOC
  "................"
  ".ggg............"
  ".ggg............"
  "..k............."
  "..kkkgg........."
  "..k..gg........."
  "..k............."
  "..kkkgg........."
  "..k..gg..gg....."
  "..k...kkkgg....."
  "..k............."
  "..kkkgg........."
  ".....gg........."
  "................"
  "................"
  "................")
set(_TERM
  "................"
  "..ooooooooooo..."
  "..owwwwwwwwwo..."
  "..owkkkkkkkwo..."
  "..owwwwkwwwwo..."
  "..owwwwkwwwwo..."
  "..owwwwkwwwwo..."
  "..owwwwkwwwwo..."
  "..owwwwkwwwwo..."
  "..owwwwwwwwwo..."
  "..ooooooooooo..."
  "...ooooooooooo.."
  "................"
  "................"
  "................"
  "................")
set(_SPLIT
  "................"
  ".kkkkkkkkkkkkkk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kkkkkkkkkkkkkk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkwwwk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkwwwwwk."
  ".kwwwwwwwwwwwwk."
  ".kkkkkkkkkkkkkk."
  "................"
  "................"
  "................"
  "................")
set(_FULL
  "................"
  ".kkkkkkkkkkkkkk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kkkkkkkkkkkkkk."
  "................"
  "................"
  "................"
  "................")
set(_RECORDS
  "................"
  ".kkkkkkkkkkkkkk."
  ".kwwwwwwwwwwwwk."
  ".kwBBBBwwwwwwwk."
  ".kwwwwwwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwkkkkkkkkwwwk."
  ".kwwwwwwwwwwwwk."
  ".kwBBBBwwwwwwwk."
  ".kwkkkkkkkkkkwk."
  ".kwwwwwwwwwwwwk."
  ".kkkkkkkkkkkkkk."
  "................"
  "................"
  "................"
  "................")
# The icon buttons' faces, up and pressed (the button's own icon is drawn on
# them), 16 x 16.
set(_ICON_UP
  "wwwwwwwwwwwwwwwk"
  "w..............k"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "w.............dk"
  "wddddddddddddddk"
  "kkkkkkkkkkkkkkkk")
set(_ICON_DOWN
  "kkkkkkkkkkkkkkkk"
  "kddddddddddddddw"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kd.............w"
  "kwwwwwwwwwwwwwww")

# The records pane's record buttons' icons: the next record (6401) and the
# previous one (6402), 16 x 16 with a clear ground ("." transparent).
set(_NEXT_RECORD
  "................"
  "................"
  "................"
  ".....b.........."
  ".....bb........."
  ".....bBb........"
  ".....bBBb......."
  ".....bBBBb......"
  ".....bBBBb......"
  ".....bBBb......."
  ".....bBb........"
  ".....bb........."
  ".....b.........."
  "................"
  "................"
  "................")
set(_PREVIOUS_RECORD
  "................"
  "................"
  "................"
  "..........b....."
  ".........bb....."
  "........bBb....."
  ".......bBBb....."
  "......bBBBb....."
  "......bBBBb....."
  ".......bBBb....."
  "........bBb....."
  ".........bb....."
  "..........b....."
  "................"
  "................"
  "................")

# The viewers' window icons: the graphic viewer's (a framed landscape) and
# the guide viewer's (an open book), 16 x 16.
set(_GRAPHIC_VIEWER
  "................"
  ".kkkkkkkkkkkkkk."
  ".kllllllllllllk."
  ".kllllllllyyllk."
  ".kllllllllyyllk."
  ".kllllllllllllk."
  ".kllllglllllllk."
  ".klllgggllllllk."
  ".kllgggggllgllk."
  ".klgggggggggglk."
  ".kggggggggggggk."
  ".kggggggggggggk."
  ".kkkkkkkkkkkkkk."
  "................"
  "................"
  "................")
set(_GUIDE_VIEWER
  "................"
  "................"
  ".kkkkkk..kkkkkk."
  ".kwwwwwk.kwwwwwk"
  ".kwkkkwkkwkkkwk."
  ".kwwwwwkkwwwwwk."
  ".kwkkkwkkwkkkwk."
  ".kwwwwwkkwwwwwk."
  ".kwkkkwkkwkkkwk."
  ".kwwwwwkkwwwwwk."
  ".kwkkkwkkwkkkwk."
  ".kwwwwwkkwwwwwk."
  ".kkkkkkkkkkkkkk."
  "......kkkk......"
  "................"
  "................")

# The cursors of the records display and the contents tree, 16 x 16: over a
# link (a pointing hand, hot spot at the finger's tip), over a marker (a
# pen, hot spot at its point) and over a tree state icon (an arrow with a
# box, hot spot at the arrow's tip).
set(_CURSOR_LINK
  ".....kk........."
  "....kwwk........"
  "....kwwk........"
  "....kwwk........"
  "....kwwkkk......"
  "....kwwkwwkkk..."
  ".kk.kwwkwwkwwkk."
  "kwwkkwwwwwwwwwwk"
  "kwwwkwwwwwwwwwwk"
  ".kwwwwwwwwwwwwwk"
  "..kwwwwwwwwwwwwk"
  "..kwwwwwwwwwwwk."
  "...kwwwwwwwwwwk."
  "....kwwwwwwwwk.."
  ".....kwwwwwwwk.."
  ".....kkkkkkkkk..")
set(_CURSOR_MARK
  "k..............."
  "kk.............."
  "krk............."
  ".krrk..........."
  "..krrk.........."
  "...krrk........."
  "....krrk........"
  ".....krrk......."
  "......krrk......"
  ".......krrk....."
  "........krrk...."
  ".........krrk..."
  "..........krrk.."
  "...........krrk."
  "............kkk."
  "................")
set(_CURSOR_TREE
  "k..............."
  "kk.............."
  "kwk............."
  "kwwk............"
  "kwwwk..........."
  "kwwwwk.........."
  "kwwwwwk........."
  "kwwwkkkk........"
  "kwkwk..........."
  "kk.kwk.........."
  "k..kwk.kkkkkkk.."
  "....kwkkwwwwwk.."
  "....kk.kwwkwwk.."
  ".......kwkkkwk.."
  ".......kwwkwwk.."
  ".......kkkkkkk..")

# The 24-bit image of a 16 x 16 picture with its mask ("." transparent).
function(_frame_icon_image out)
  set(_rows ${ARGN})
  # BITMAPINFOHEADER of double height (colour image and mask).
  kv_art_info_header(_image 16 32 24 768)
  foreach(_row RANGE 15 0 -1)
    list(GET _rows ${_row} _line)
    foreach(_col RANGE 0 15)
      string(SUBSTRING "${_line}" ${_col} 1 _c)
      if(_c STREQUAL ".")
        list(APPEND _image 0 0 0)
      else()
        _frame_index(_i "${_c}")
        list(GET _FRAME_PALETTE ${_i} _entry)
        string(REPLACE " " ";" _parts "${_entry}")
        list(GET _parts 1 _blue)
        list(GET _parts 2 _green)
        list(GET _parts 3 _red)
        list(APPEND _image ${_blue} ${_green} ${_red})
      endif()
    endforeach()
  endforeach()
  kv_art_icon_mask(_mask 16 ${_rows})
  set(${out} ${_image} ${_mask} PARENT_SCOPE)
endfunction()

# An icon file of one 16 x 16 picture, 24 bits, "." transparent.
function(_frame_icon_file file)
  _frame_icon_image(_image ${ARGN})
  kv_art_write_icon(${file} 16 "${_image}")
endfunction()

# A cursor file of one 16 x 16 picture with its hot spot.
function(_frame_cursor_file file hot_x hot_y)
  _frame_icon_image(_image ${ARGN})
  kv_art_cursor_bytes(_bytes 16 ${hot_x} ${hot_y} "${_image}")
  kv_art_write_binary(${file} "${_bytes}")
endfunction()

# The records display's marker icons: unmarked and marked (left, right) for
# a record, a heading part and a field (top to bottom), 10 x 10 each.
set(_MARKERS
  "dddddddd..dddddddd.."
  "d......d..drrrrrrd.."
  "d......d..drrrrrrd.."
  "d......d..drrrrrrd.."
  "d......d..drrrrrrd.."
  "d......d..drrrrrrd.."
  "d......d..drrrrrrd.."
  "dddddddd..dddddddd.."
  "...................."
  "...................."
  "dddddd....dddddd...."
  "d....d....drrrrd...."
  "d....d....drrrrd...."
  "d....d....drrrrd...."
  "d....d....drrrrd...."
  "dddddd....dddddd...."
  "...................."
  "...................."
  "...................."
  "...................."
  "dddd......dddd......"
  "d..d......drrd......"
  "d..d......drrd......"
  "dddd......dddd......"
  "...................."
  "...................."
  "...................."
  "...................."
  "...................."
  "....................")

# The table-of-contents tree's state icons: open, closed and a leaf (top to
# bottom), 10 x 10 each.
set(_TOC_STATES
  "dddddddddd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dwkkkkkkwd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dddddddddd"
  "dddddddddd"
  "dwwwwwwwwd"
  "dwwwkwwwwd"
  "dwwwkwwwwd"
  "dwkkkkkkwd"
  "dwwwkwwwwd"
  "dwwwkwwwwd"
  "dwwwwwwwwd"
  "dwwwwwwwwd"
  "dddddddddd"
  ".........."
  ".........."
  ".........."
  "...bbbb..."
  "...bBBb..."
  "...bBBb..."
  "...bbbb..."
  ".........."
  ".........."
  "..........")

function(frame_write_art file)
  set(_rc "// Made by app/res/frame_art.cmake at configure time: do not edit.\n\n")
  foreach(_pic "IDB_FRAME_STARTUP;12;_START" "IDB_FRAME_BAR_OPEN;1;_OPEN"
               "IDB_FRAME_BAR_PRINT;1;_PRINT" "IDB_FRAME_BAR_DOWNLOAD;1;_DOWNLOAD"
               "IDB_FRAME_BAR_SEARCH;1;_SEARCH" "IDB_FRAME_BAR_INDEX;1;_INDEX"
               "IDB_FRAME_BAR_TOC;1;_TOC" "IDB_FRAME_BAR_TERM;1;_TERM"
               "IDB_FRAME_LAYOUT_SPLIT;1;_SPLIT" "IDB_FRAME_LAYOUT_LIST;1;_FULL"
               "IDB_FRAME_LAYOUT_RECORDS;1;_RECORDS" "IDB_FRAME_ICON_UP;1;_ICON_UP"
               "IDB_FRAME_ICON_DOWN;1;_ICON_DOWN" "IDB_FRAME_MARKERS;1;_MARKERS"
               "IDB_FRAME_TOC_STATES;1;_TOC_STATES")
    list(GET _pic 0 _id)
    list(GET _pic 1 _scale)
    list(GET _pic 2 _var)
    _frame_bitmap(_text ${_id} ${_scale} ${${_var}})
    string(APPEND _rc "${_text}")
  endforeach()
  get_filename_component(_dir ${file} DIRECTORY)
  foreach(_icon "IDI_FRAME_NEXT_RECORD;_NEXT_RECORD;next_record"
                "IDI_FRAME_PREVIOUS_RECORD;_PREVIOUS_RECORD;previous_record"
                "IDI_FRAME_GRAPHIC_VIEWER;_GRAPHIC_VIEWER;graphic_viewer"
                "IDI_FRAME_GUIDE_VIEWER;_GUIDE_VIEWER;guide_viewer")
    list(GET _icon 0 _id)
    list(GET _icon 1 _var)
    list(GET _icon 2 _name)
    _frame_icon_file(${_dir}/${_name}.ico ${${_var}})
    string(APPEND _rc "${_id} ICON \"${_dir}/${_name}.ico\"\n")
  endforeach()
  foreach(_cursor "IDCUR_FRAME_LINK;_CURSOR_LINK;link;5;0" "IDCUR_FRAME_MARK;_CURSOR_MARK;mark;0;0"
                  "IDCUR_FRAME_TREE;_CURSOR_TREE;tree;0;0")
    list(GET _cursor 0 _id)
    list(GET _cursor 1 _var)
    list(GET _cursor 2 _name)
    list(GET _cursor 3 _x)
    list(GET _cursor 4 _y)
    _frame_cursor_file(${_dir}/${_name}.cur ${_x} ${_y} ${${_var}})
    string(APPEND _rc "${_id} CURSOR \"${_dir}/${_name}.cur\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${_rc}" @ONLY)
endfunction()
