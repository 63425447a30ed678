# Helpers shared by the module CMake files.

# A deliverable shared library: NAME from the static core NAME_core (all of
# it, whole-archive) plus the entry sources; base and dependencies are linked
# into the core. Static archives stay hidden inside the .so.
# EXPORT_CORE: a library whose exported classes live all over its core
# (brenlow) keeps what its core marks for export; only the base library's
# archives are hidden then.
function(fleet_deliverable name)
  cmake_parse_arguments(D "EXPORT_CORE" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_core>" ${D_LIBS})
  if(D_EXPORT_CORE)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs=libbase_wide.a:libbase_narrow.a -Wl,--no-undefined)
  else()
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  endif()
endfunction()

# One GoogleTest executable per test_*.cpp in the calling folder, linked with
# LIBS. Tests are discovered at ctest time so sanitizer builds stay fast to link.
include(GoogleTest)
find_package(GTest REQUIRED)
function(fleet_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    if(stem IN_LIST T_EXCLUDE)
      continue()
    endif()
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} fleet_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS ${prefix}
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt, so modules can be
# added without editing their parent.
macro(fleet_add_subdirs)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Static core of a deliverable: every .cpp below the calling folder except
# the entry file(s) named in EXCLUDE_ENTRY and paths matching EXCLUDE_REGEX.
function(fleet_core name)
  cmake_parse_arguments(C "" "EXCLUDE_REGEX" "EXCLUDE_ENTRY;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(C_EXCLUDE_REGEX)
    list(FILTER srcs EXCLUDE REGEX "${C_EXCLUDE_REGEX}")
  endif()
  foreach(e ${C_EXCLUDE_ENTRY})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${e})
  endforeach()
  add_library(${name} STATIC ${srcs} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${C_LIBS})
endfunction()
