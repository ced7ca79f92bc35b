# vedura_add_binary_data (TARGET NAMESPACE HEADER FILES...)
# A static library holding FILES as byte arrays, reached through HEADER.h.
add_executable(vedura-embed "${CMAKE_CURRENT_LIST_DIR}/EmbedBinary.cpp")
target_compile_features(vedura-embed PRIVATE cxx_std_17)
target_link_libraries(vedura-embed PRIVATE ZLIB::ZLIB)

function(vedura_add_binary_data target ns header)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(MAKE_DIRECTORY "${out_dir}")
    add_custom_command(
        OUTPUT "${out_dir}/${header}.h" "${out_dir}/${header}.cpp"
        COMMAND vedura-embed "${ns}" "${out_dir}" "${header}" ${ARGN}
        DEPENDS vedura-embed ${ARGN}
        COMMENT "Embedding ${header}"
        VERBATIM)
    add_library(${target} STATIC "${out_dir}/${header}.cpp")
    target_include_directories(${target} PUBLIC "${out_dir}")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
