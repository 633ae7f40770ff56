# Builds the physics archive from res/physics and writes it as a C++ byte array.
# Inputs: SOURCE_DIR (this folder), WORK_DIR (scratch folder), OUTPUT (the .cpp to write).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/physics)

file(GLOB mods LIST_DIRECTORIES true ${SOURCE_DIR}/*)
foreach(mod_dir IN LISTS mods)
  if(NOT IS_DIRECTORY ${mod_dir})
    continue()
  endif()
  get_filename_component(mod ${mod_dir} NAME)
  set(out ${WORK_DIR}/physics/${mod})
  file(MAKE_DIRECTORY ${out})
  if(IS_DIRECTORY ${mod_dir}/root_physics)
    file(GLOB root_files RELATIVE ${mod_dir}/root_physics ${mod_dir}/root_physics/*)
    list(SORT root_files)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E tar cf ${out}/root_physics.zip --format=zip --mtime=2002-01-01 ${root_files}
      WORKING_DIRECTORY ${mod_dir}/root_physics
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "packing ${mod_dir}/root_physics failed")
    endif()
  endif()
  if(EXISTS ${mod_dir}/terrain.ini)
    file(COPY ${mod_dir}/terrain.ini DESTINATION ${out})
  endif()
  if(IS_DIRECTORY ${mod_dir}/hdv)
    file(COPY ${mod_dir}/hdv DESTINATION ${out})
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${WORK_DIR}/physics.zip --format=zip --mtime=2002-01-01 physics
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packing the physics archive failed")
endif()

file(READ ${WORK_DIR}/physics.zip hex HEX)
file(SIZE ${WORK_DIR}/physics.zip size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from res/physics by embed_physics.cmake; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace qorsa::games {\n"
  "extern const unsigned char kPhysicsArchiveBytes[];\n"
  "extern const std::size_t kPhysicsArchiveSize;\n"
  "const unsigned char kPhysicsArchiveBytes[] = {\n${bytes}\n};\n"
  "const std::size_t kPhysicsArchiveSize = ${size};\n"
  "} // namespace qorsa::games\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
