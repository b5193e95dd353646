# melvora_check_widget_free(<target>...)
#
# Stops the configure step when one of the named targets links Qt6::Widgets,
# directly or through any of its link dependencies (our own libraries and
# imported ones such as Qt6::OpenGLWidgets alike). Call it once every target
# is defined, at the end of the top-level CMakeLists.txt.
#
# Link items that are not targets here (plain library names, paths, linker
# flags, imported targets found only in a subfolder) end the walk there.
# Generator expressions are read generously: every name inside one that is a
# target is followed, so a conditional link counts as a link.

# The target a name stands for: aliases resolved, non-targets empty.
function(_melvora_link_target item out)
  set(name "")
  if(TARGET "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(name "${aliased}")
    else()
      set(name "${item}")
    endif()
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The targets a target links: its own link items and those it hands on.
function(_melvora_direct_links target out)
  set(items "")
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values "${target}" ${prop})
    if(values)
      list(APPEND items ${values})
    endif()
  endforeach()
  set(links "")
  foreach(item IN LISTS items)
    # "::@(directory)" marks where a target_link_libraries() call came from.
    if(item MATCHES "^::@")
      continue()
    endif()
    if(item MATCHES "\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${item}")
    else()
      set(names "${item}")
    endif()
    foreach(name IN LISTS names)
      _melvora_link_target("${name}" linked)
      if(linked)
        list(APPEND links "${linked}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

function(melvora_check_widget_free)
  set(forbidden Qt6::Widgets)
  set(failures "")
  foreach(root IN LISTS ARGN)
    if(NOT TARGET "${root}")
      message(FATAL_ERROR
        "melvora_check_widget_free: no target named ${root}; update the list of widget-free targets.")
    endif()
    # Breadth first, each entry the chain of links from the root to it, so
    # the message shows the way Qt6::Widgets came in.
    set(queue "${root}")
    set(seen "${root}")
    while(queue)
      list(POP_FRONT queue chain)
      string(REGEX REPLACE "^.* -> " "" current "${chain}")
      _melvora_direct_links("${current}" links)
      foreach(next IN LISTS links)
        if(next IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${next}")
        if(next STREQUAL forbidden)
          list(APPEND failures "  ${chain} -> ${next}")
          set(queue "")
          break()
        endif()
        list(APPEND queue "${chain} -> ${next}")
      endforeach()
    endwhile()
  endforeach()
  if(failures)
    list(JOIN failures "\n" lines)
    message(FATAL_ERROR
      "These libraries must build without widgets but link ${forbidden}:\n${lines}\n"
      "Move the widget code into a library of its own (widgets/, or the window's folder) "
      "and link that one from the windows instead.")
  endif()
endfunction()
