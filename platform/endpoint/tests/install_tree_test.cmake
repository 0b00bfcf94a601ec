# The install tree carries no key material of the build and nothing made
# only for tests: installs BUILD_DIR into a fresh folder below WORK_DIR, then
# fails on any PEM, key or certificate file there, on any file equal to the
# development endpoint CA (CA_CERT), on any library or program that is, or
# links (readelf -d), the video or audio engine stand-in or a test module, on
# any installed name holding "standin", "stand_in" or "fake" (any case), on
# any shared library whose strings hold "not built", and on a third-party
# library that an installed file links but the installed open-source licence
# page does not name (or that no row below knows). Run with cmake -P.
foreach(v BUILD_DIR WORK_DIR CA_CERT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()
if(NOT EXISTS ${CA_CERT})
  message(FATAL_ERROR "the build made no development endpoint CA at ${CA_CERT}")
endif()

set(prefix ${WORK_DIR}/install)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

file(SIZE ${CA_CERT} caSize)
file(SHA256 ${CA_CERT} caHash)
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
list(LENGTH installed count)
if(count EQUAL 0)
  message(FATAL_ERROR "nothing was installed")
endif()
set(found "")
foreach(f IN LISTS installed)
  if(f MATCHES "\\.(pem|key|crt|der)$")
    list(APPEND found ${f})
    continue()
  endif()
  file(SIZE ${f} size)
  if(size EQUAL caSize)
    file(SHA256 ${f} hash)
    if(hash STREQUAL caHash)
      list(APPEND found ${f})
    endif()
  endif()
endforeach()
# Test-only code: every stand-in (the engines' for scripted tests, the
# endpoint's, the video link's), the media test
# modules, the test services, codecs and fixtures, by file name, by a needed
# library's name (readelf -d) and, for the static ones and the audio engine's
# stand-in (which has the real engine's file name), by their symbols.
set(test_only "standin|aud_engine_partial|nuvi_mcsrv_|nuvi_mctest_|nuvi_test_|_test_|nuvi_testing")
set(test_symbols "nuvi::video::VideoEngineStandin|nuvi::testing::|NaeStandinReset|NuviComputingStandin")
# The licence page's entry of each third-party library that the tree links
# (a needed name that is not installed here, without its ".so" tail), as
# "names=>entry"; SQLite is loaded by name at run time, so no link shows it.
set(licence_rows
  "ld-linux-x86-64|libc|libm|libpthread|libdl|librt=>GNU C Library (LGPL-2.1-or-later)"
  "libstdc\\+\\+|libgcc_s=>GCC runtime libraries (GPL-3.0-or-later with the GCC Runtime Library Exception)"
  "libQt5Core|libQt5Gui|libQt5Widgets|libQt5Network|libQt5Concurrent=>Qt 5 (LGPL-3.0)"
  "libssl|libcrypto=>OpenSSL (Apache-2.0)"
  "libjsoncpp=>jsoncpp (MIT)"
  "libcjson=>cJSON (MIT)"
  "libtinyxml2=>TinyXML-2 (Zlib)"
  "libarchive=>libarchive (BSD-2-Clause)"
  "libyuv=>libyuv (BSD-3-Clause)"
  "libopencv_core|libopencv_imgproc|libopencv_imgcodecs=>OpenCV (Apache-2.0)"
  "libavcodec|libavutil=>FFmpeg (GPL-2.0-or-later as Debian builds it, from LGPL-2.1-or-later sources)"
  "libopus=>Opus (BSD-3-Clause)"
  "libspandsp=>SpanDSP (LGPL-2.1)"
  "libbcg729=>bcg729 (GPL-3.0-or-later)"
  "libfftw3f=>FFTW 3 (GPL-2.0-or-later)"
  "libwebrtc_audio_processing=>WebRTC Audio Processing (BSD-3-Clause)"
  "libpulse|libpulse-simple=>PulseAudio client library (LGPL-2.1-or-later)"
  "libhidapi-libusb=>HIDAPI (BSD-3-Clause, or GPL-3.0, or the HIDAPI licence)"
  "libX11|libXext|libXfixes|libXrandr|libXrender=>X.Org X11 client libraries (MIT)"
  "libxcb|libxcb-shm=>XCB (MIT)")
set(licence_entries "SQLite (public domain)")
set(installed_names "")
foreach(f IN LISTS installed)
  get_filename_component(name ${f} NAME)
  list(APPEND installed_names ${name})
endforeach()
set(unlisted "")
set(linked "")
foreach(f IN LISTS installed)
  get_filename_component(name ${f} NAME)
  if(name MATCHES "${test_only}")
    list(APPEND linked "${f}")
    continue()
  endif()
  execute_process(COMMAND readelf -d ${f} RESULT_VARIABLE elf OUTPUT_VARIABLE dynamic ERROR_QUIET)
  if(NOT elf EQUAL 0)
    continue()
  endif()
  string(REGEX MATCHALL "NEEDED[^\n]*" needed "${dynamic}")
  foreach(n IN LISTS needed)
    if(n MATCHES "(${test_only})")
      list(APPEND linked "${f} (needs ${n})")
    endif()
    if(NOT n MATCHES "\\[([^]]+)\\]")
      continue()
    endif()
    set(soname ${CMAKE_MATCH_1})
    list(FIND installed_names ${soname} ours)
    if(NOT ours EQUAL -1)
      continue()
    endif()
    string(REGEX REPLACE "\\.so.*$" "" stem "${soname}")
    # The sanitizer builds' runtimes, which no shipped build links.
    if(stem MATCHES "^lib(asan|ubsan|tsan|lsan)$")
      continue()
    endif()
    set(entry "")
    foreach(row IN LISTS licence_rows)
      string(FIND "${row}" "=>" at)
      string(SUBSTRING "${row}" 0 ${at} names)
      math(EXPR after "${at} + 2")
      string(SUBSTRING "${row}" ${after} -1 rowEntry)
      if(stem MATCHES "^(${names})$")
        set(entry "${rowEntry}")
        break()
      endif()
    endforeach()
    if(entry STREQUAL "")
      list(APPEND unlisted "${soname} (needed by ${name})")
    else()
      list(APPEND licence_entries "${entry}")
    endif()
  endforeach()
  execute_process(COMMAND nm -C --defined-only ${f} OUTPUT_VARIABLE symbols ERROR_QUIET)
  execute_process(COMMAND nm -D -C --defined-only ${f} OUTPUT_VARIABLE exported ERROR_QUIET)
  if("${symbols}${exported}" MATCHES "(${test_symbols})")
    list(APPEND linked "${f} (holds ${CMAKE_MATCH_1})")
  endif()
endforeach()
# Names as a user sees them in the tree, folders too; and the traces of
# work left out, which the shipped libraries must not carry.
set(named "")
set(unbuilt "")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${prefix} ${prefix}/*)
foreach(e IN LISTS entries)
  get_filename_component(name ${e} NAME)
  string(TOLOWER "${name}" lower)
  if(lower MATCHES "standin|stand_in|fake")
    list(APPEND named ${e})
  endif()
endforeach()
foreach(f IN LISTS installed)
  if(f MATCHES "\\.so(\\.[0-9]+)*$" AND NOT IS_SYMLINK ${f})
    file(STRINGS ${f} traces REGEX "not built")
    if(traces)
      list(GET traces 0 first)
      list(APPEND unbuilt "${f}: ${first}")
    endif()
  endif()
endforeach()
set(licence_page ${prefix}/config/OpenSourceLicense.txt)
set(unnamed "")
if(NOT EXISTS ${licence_page})
  set(unnamed "the licence page ${licence_page} is not installed")
else()
  file(READ ${licence_page} licence_text)
  list(REMOVE_DUPLICATES licence_entries)
  foreach(entry IN LISTS licence_entries)
    string(FIND "${licence_text}" "${entry}" at)
    if(at EQUAL -1)
      list(APPEND unnamed "${entry}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
if(unlisted)
  list(REMOVE_DUPLICATES unlisted)
  string(REPLACE ";" "\n  " unlisted "${unlisted}")
  message(FATAL_ERROR "installed files link third-party libraries that no licence row knows (add the library to the "
    "licence page and its row here):\n  ${unlisted}")
endif()
if(unnamed)
  string(REPLACE ";" "\n  " unnamed "${unnamed}")
  message(FATAL_ERROR "the open-source licence page does not name what the tree links:\n  ${unnamed}")
endif()
if(named)
  string(REPLACE ";" "\n  " named "${named}")
  message(FATAL_ERROR "the install tree has stand-in or fake names:\n  ${named}")
endif()
if(unbuilt)
  string(REPLACE ";" "\n  " unbuilt "${unbuilt}")
  message(FATAL_ERROR "shipped libraries carry \"not built\" traces:\n  ${unbuilt}")
endif()
if(linked)
  string(REPLACE ";" "\n  " linked "${linked}")
  message(FATAL_ERROR "the install tree carries or links test-only libraries:\n  ${linked}")
endif()
if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "the install tree carries key material of the build:\n  ${found}")
endif()
list(LENGTH licence_entries licensed)
message(STATUS "${count} installed files, none of them key material of the build or test-only; "
  "the licence page names the ${licensed} third-party libraries they link or load")
