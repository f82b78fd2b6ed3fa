# Turns a Qt Designer form (.ui) into the table that a front end without uic builds its window from
# (form.h), so that both front ends are made from the one form. Run by CMake at build time:
#
#   cmake -DUI=Main.ui -DHEADER=main_form.h -DRC=main_form.rc -DNAME=kMainForm
#         -DPICTURES=<directory of the pictures> -P ui-to-form.cmake
#
# HEADER gets the table, RC a resource script with each picture that the form names as RCDATA
# under the picture's file name without its extension. A widget class, signal or font colour that
# the table cannot carry is an error rather than dropped without a word.
cmake_minimum_required(VERSION 3.25)
foreach(var UI HEADER RC NAME PICTURES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ui-to-form: -D${var}=… missing")
  endif()
endforeach()

file(READ ${UI} xml)
# CMake lists split on ";": hide the form's own before cutting it into tags and texts.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" xml "${xml}")
string(REGEX MATCHALL "<[^>]*>|[^<]+" tokens "${xml}")

function(decode out text)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(attribute out tag name)
  if(tag MATCHES " ${name}=\"([^\"]*)\"")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Widgets are numbered in document order, which is the order in which the form creates them; 0 is
# the form itself. For widget i: w${i}_class, w${i}_name, w${i}_parent and w${i}.<property> (for
# geometry: w${i}.geometry.x and so on).
set(count 0)
set(stack "")
set(property "")
set(element "")
set(section "")
set(tabstops "")
foreach(token IN LISTS tokens)
  if(token MATCHES "^<widget ")
    attribute(class "${token}" class)
    attribute(name "${token}" name)
    set(w${count}_class "${class}")
    set(w${count}_name "${name}")
    list(LENGTH stack depth)
    if(depth GREATER 0)
      list(GET stack -1 parent)
      set(w${count}_parent ${parent})
    endif()
    list(APPEND stack ${count})
    math(EXPR count "${count} + 1")
  elseif(token STREQUAL "</widget>")
    list(POP_BACK stack)
  elseif(token MATCHES "^<property ")
    attribute(property "${token}" name)
  elseif(token STREQUAL "</property>")
    set(property "")
  elseif(token MATCHES "^<(tabstops|connections|customwidgets|resources|slots)>$")
    set(section ${CMAKE_MATCH_1})
  elseif(token MATCHES "^</(tabstops|connections|customwidgets|resources|slots)>$")
    set(section "")
  elseif(token MATCHES "^<string/>$" AND NOT property STREQUAL "")
    list(GET stack -1 i)
    set(w${i}.${property} "")
  elseif(token MATCHES "^<([a-z]+)[ >]")
    set(element ${CMAKE_MATCH_1})
  elseif(token MATCHES "^</")
    set(element "")
  elseif(NOT element STREQUAL "" AND NOT token MATCHES "^[ \t\r\n]*$")
    decode(text "${token}")
    if(section STREQUAL "tabstops" AND element STREQUAL "tabstop")
      list(APPEND tabstops ${text})
    elseif(section STREQUAL "connections")
      set(connection_${element} "${text}")
      if(element STREQUAL "slot")
        # sender, signal, receiver, slot: a click bound to a handler by its name
        if(NOT connection_signal STREQUAL "clicked()")
          message(FATAL_ERROR "ui-to-form: ${UI}: signal ${connection_signal} not supported")
        endif()
        string(REGEX REPLACE "\\(\\)$" "" handler "${connection_slot}")
        set(click_${connection_sender} ${handler})
      endif()
    elseif(section STREQUAL "" AND NOT property STREQUAL "")
      list(GET stack -1 i)
      if(property STREQUAL "geometry")
        set(w${i}.geometry.${element} "${text}")
      else()
        set(w${i}.${property} "${text}")
      endif()
    endif()
  endif()
endforeach()

# ---- The table ----------------------------------------------------------------------------------

function(cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The form's fonts: fontHeight (the face's height in pixels, negative as the toolkit's Font.Height),
# fontBold and fontColor, dynamic properties that a widget without them inherits from its parent.
function(font out i)
  set(height "${w${i}.fontHeight}")
  set(bold "${w${i}.fontBold}")
  set(colour "${w${i}.fontColor}")
  if(DEFINED w${i}_parent)
    font(inherited ${w${i}_parent})
    list(GET inherited 0 parent_height)
    list(GET inherited 1 parent_bold)
    list(GET inherited 2 parent_colour)
  else()
    set(parent_height "")
    set(parent_bold false)
    set(parent_colour clWindowText)
  endif()
  foreach(part height bold colour)
    if("${${part}}" STREQUAL "")
      set(${part} "${parent_${part}}")
    endif()
  endforeach()
  set(${out} "${height};${bold};${colour}" PARENT_SCOPE)
endfunction()

function(font_cxx out i)
  font(f ${i})
  list(GET f 0 height)
  list(GET f 1 bold)
  list(GET f 2 colour)
  if(height STREQUAL "")
    message(FATAL_ERROR "ui-to-form: ${UI}: the form has no fontHeight")
  endif()
  if(colour STREQUAL "clWindowText")
    set(colour "clWindowText")
  elseif(colour STREQUAL "clRed")
    set(colour "pattern::clRed")
  else()
    message(FATAL_ERROR "ui-to-form: ${UI}: font colour ${colour} not supported")
  endif()
  set(${out} "{${height}, ${bold}, ${colour}}" PARENT_SCOPE)
endfunction()

set(kinds_QLabel kLabel)
set(kinds_toolkit::PictureButton kPictureButton)
set(kinds_QGroupBox kGroupBox)

set(rows "")
set(pictures "")
set(windowed 0)
list(LENGTH tabstops tabstop_count)
math(EXPR last "${count} - 1")
foreach(i RANGE 1 ${last})
  set(class "${w${i}_class}")
  if(NOT DEFINED kinds_${class})
    message(FATAL_ERROR "ui-to-form: ${UI}: widget class ${class} not supported")
  endif()
  set(kind ${kinds_${class}})
  math(EXPR parent "${w${i}_parent} - 1")
  set(g w${i}.geometry)
  font_cxx(f ${i})
  if(kind STREQUAL "kLabel")
    set(caption_property text)
  else()
    set(caption_property title)
  endif()
  cxx_string(caption "${w${i}.${caption_property}}")
  # The tab order among the windowed controls: the form's tab stops first, in their order, then
  # the others in creation order.
  set(tab_order -1)
  list(FIND tabstops "${w${i}_name}" tab_stop)
  if(tab_stop GREATER_EQUAL 0)
    set(tab_order ${tab_stop})
  elseif(NOT kind STREQUAL "kLabel")
    math(EXPR tab_order "${tabstop_count} + ${windowed}")
    math(EXPR windowed "${windowed} + 1")
  endif()
  set(picture "")
  if(DEFINED w${i}.glyph)
    get_filename_component(picture_file "${w${i}.glyph}" NAME)
    get_filename_component(picture "${w${i}.glyph}" NAME_WE)
    string(APPEND pictures "${picture} RCDATA \"${PICTURES}/${picture_file}\"\n")
  endif()
  set(click "${click_${w${i}_name}}")
  if(tab_stop GREATER_EQUAL 0)
    set(tab_stop true)
  else()
    set(tab_stop false)
  endif()
  string(APPEND rows
         "    {\"${w${i}_name}\", Kind::${kind}, ${parent}, {${${g}.x}, ${${g}.y}, "
         "${${g}.width}, ${${g}.height}}, ${f}, ${caption}, ${tab_order}, ${tab_stop}, "
         "\"${picture}\", \"${click}\"},\n")
endforeach()

set(g w0.geometry)
font_cxx(form_font 0)
cxx_string(form_caption "${w0.windowTitle}")
file(WRITE ${HEADER} "// Made from ${UI} by ui-to-form.cmake at build time.
#pragma once

#include \"forms/form.h\"

namespace forms {

inline constexpr Component ${NAME}Components[] = {
${rows}};

inline constexpr Form ${NAME}{\"${w0_name}\", ${form_caption}, {${${g}.x}, ${${g}.y}, ${${g}.width}, ${${g}.height}},
                             ${form_font}, ${NAME}Components};

}  // namespace forms
")
file(WRITE ${RC} "// The pictures of ${UI}, made by ui-to-form.cmake at build time.\n${pictures}")
