# Built-in resources of the graphical program: the pictures that
# tools/picture-gen draws from pictures.txt, the style sheet and the Chinese
# translation (compiled with lrelease), all in one generated .qrc compiled
# by rcc into an object library that the shell library takes in.
# Format 1 has no file times: with them every QPixmap::load of a picture
# (each polish of a widget that shows one) converts the resource's time to
# local time, and glibc stats /etc/localtime each time (thousands at start).
#   :/image/images/<file>   :/qss/Pontivar.qss   :/qm/Pontivar_zh_CN.qm
find_package(Qt5 COMPONENTS Core Gui REQUIRED)
if(NOT TARGET pontivar_picture_gen)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tools/picture-gen ${CMAKE_BINARY_DIR}/tools/picture-gen)
endif()
find_program(PONTIVAR_LRELEASE NAMES lrelease-qt5 lrelease
  HINTS /usr/lib/qt5/bin /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/qt5/bin REQUIRED)

set(PONTIVAR_RES_SRC ${CMAKE_CURRENT_LIST_DIR})
# The legal documents: installed into the configuration folder, where the
# viewer reads them, and built in under ":/htmls/htmls/".
set(PONTIVAR_LEGAL_NAMES OpenSourceLicense.txt data_processing_information_cn.html
  data_processing_information_en.html privacy_statement_varnok_device_cn.html
  privacy_statement_varnok_device_en.html user_agreement_cn.html user_agreement_en.html)
set(PONTIVAR_LEGAL_FILES)
set(PONTIVAR_LEGAL_RESOURCES)
foreach(f IN LISTS PONTIVAR_LEGAL_NAMES)
  list(APPEND PONTIVAR_LEGAL_FILES ${PONTIVAR_RES_SRC}/legal/${f})
  list(APPEND PONTIVAR_LEGAL_RESOURCES htmls/htmls/${f}=${PONTIVAR_RES_SRC}/legal/${f})
endforeach()
set(PONTIVAR_RES_OUT ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(PONTIVAR_QM ${PONTIVAR_RES_OUT}/Pontivar_zh_CN.qm)
set(PONTIVAR_QRC ${PONTIVAR_RES_OUT}/pontivar_client.qrc)
set(PONTIVAR_QRC_CPP ${PONTIVAR_RES_OUT}/qrc_pontivar_client.cpp)

add_custom_command(OUTPUT ${PONTIVAR_QM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PONTIVAR_RES_OUT}
  COMMAND ${PONTIVAR_LRELEASE} -silent ${PONTIVAR_RES_SRC}/Pontivar_zh_CN.ts -qm ${PONTIVAR_QM}
  DEPENDS ${PONTIVAR_RES_SRC}/Pontivar_zh_CN.ts
  COMMENT "Compiling the Chinese translation"
  VERBATIM)

# The generator is a Qt program of the build: under the sanitizer builds its
# leak report (fontconfig keeps its caches) must not fail the build.
add_custom_command(OUTPUT ${PONTIVAR_QRC_CPP}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:pontivar_picture_gen> ${PONTIVAR_RES_SRC}/pictures.txt ${PONTIVAR_RES_OUT}/images
          ${PONTIVAR_QRC} qss/Pontivar.qss=${PONTIVAR_RES_SRC}/Pontivar.qss qm/Pontivar_zh_CN.qm=${PONTIVAR_QM}
          ${PONTIVAR_LEGAL_RESOURCES}
  COMMAND Qt5::rcc --name pontivar_client --format-version 1 --compress-algo zlib -o ${PONTIVAR_QRC_CPP} ${PONTIVAR_QRC}
  DEPENDS pontivar_picture_gen ${PONTIVAR_RES_SRC}/pictures.txt ${PONTIVAR_RES_SRC}/Pontivar.qss ${PONTIVAR_QM}
          ${PONTIVAR_LEGAL_FILES}
  COMMENT "Drawing the pictures and compiling the resources"
  VERBATIM)

add_library(pontivar_client_resources OBJECT ${PONTIVAR_QRC_CPP})
set_target_properties(pontivar_client_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(pontivar_client_resources PRIVATE Qt5::Core)
