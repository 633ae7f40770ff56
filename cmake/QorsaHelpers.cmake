# Sources are picked up by folder so that a new file needs no build edit.
function(qorsa_glob_sources out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# One static library per layer folder of the current source folder, named <prefix><folder>, from
# the bottom up: each links the one below and sees only its own folder and those below it, through
# a staged tree of links (<binary dir>/layers/<folder>/<tree>/...) on its include path, so an
# include that runs up does not compile. RECURSE takes the sources of subfolders too; EXCLUDE drops
# the sources whose path matches.
# qorsa_layered_libraries(<prefix> <tree> LAYERS <folders...> [RECURSE] [EXCLUDE <regex>])
function(qorsa_layered_libraries prefix tree)
  cmake_parse_arguments(ARG "RECURSE" "EXCLUDE" "LAYERS" ${ARGN})
  set(visible)
  set(previous)
  foreach(layer IN LISTS ARG_LAYERS)
    list(APPEND visible ${layer})
    set(stage ${CMAKE_CURRENT_BINARY_DIR}/layers/${layer}/${tree})
    file(MAKE_DIRECTORY ${stage})
    foreach(folder IN LISTS visible)
      if(NOT EXISTS ${stage}/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
      endif()
    endforeach()
    if(ARG_RECURSE)
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${layer}/*.cpp ${layer}/*.h)
    else()
      qorsa_glob_sources(sources ${layer})
    endif()
    if(ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    add_library(${prefix}${layer} STATIC ${sources})
    target_include_directories(${prefix}${layer} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/layers/${layer})
    if(previous)
      target_link_libraries(${prefix}${layer} PUBLIC ${prefix}${previous})
    endif()
    set(previous ${layer})
  endforeach()
endfunction()

# One GoogleTest executable per test folder, discovered by CTest.
# qorsa_add_test_folder(<name> <folder> LIBS <libs...>)
function(qorsa_add_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QORSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QORSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QORSA_TEST=1"
               LABELS "${ARG_LABELS}")
endfunction()
