# Shared build rules.
set(NORLA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2)
if(NORLA_WERROR)
  list(APPEND NORLA_WARNINGS -Werror)
endif()

# norla_library(name [DEPS ...]): a library of the .cpp files in the current
# folder (not its subfolders); an interface library while it holds none.
# Its users see only its own headers (those of its folder and of subfolders
# that are no library of their own), under the path they are included by,
# plus those of its dependencies: an include of a library it does not
# depend on does not compile.
function(norla_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_compile_options(${name} PRIVATE ${NORLA_WARNINGS})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  norla_header_root(${name} root)
  target_include_directories(${name} ${scope} ${root})
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
endfunction()

# norla_executable(name source... DEPS ...): a program of those sources over
# the libraries it names; no library may depend on it.
function(norla_executable name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${NORLA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# Fills a folder of the build tree with links to the library's headers, laid
# out as they are included ("shell/types.h"), and names it in `out`.
function(norla_header_root name out)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" prefix ${where})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    # A subfolder with build rules of its own is another library.
    get_filename_component(sub ${header} DIRECTORY)
    set(own TRUE)
    while(sub)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
        set(own FALSE)
      endif()
      get_filename_component(sub ${sub} DIRECTORY)
    endwhile()
    if(own)
      get_filename_component(dir ${root}/${prefix}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${prefix}/${header} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()
