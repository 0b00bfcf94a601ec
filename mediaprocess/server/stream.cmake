# The stream layer of the media-process server, included by this folder's
# CMakeLists.txt. The stand-in files hold weak definitions of what the layer
# calls of parts not built yet; each goes once the part it stands in for lands.
# Every part's sources are listed here, so that every program that builds
# the layer builds all of it; the parts' own lists (mp_stream_*.cmake) hold
# their test programs.
set(MP_STREAM_SOURCES mp_stream_model.cpp mp_stream_lifecycle.cpp mp_stream_task.cpp mp_stream_crypto.cpp
  mp_stream_addr.cpp mp_stream_chancfg.cpp mp_stream_sockcfg.cpp
  mp_stream_pace.cpp mp_stream_txq.cpp mp_stream_split.cpp
  mp_stream_feedback.cpp mp_stream_print.cpp mp_stream_bd_detect.cpp mp_stream_bd_loss.cpp mp_stream_bd_delay.cpp
  mp_stream_path.cpp mp_stream_procs.cpp
  mp_stream_retrans.cpp)
list(APPEND MP_STREAM_SOURCES vid_interface.cpp vid_proc.cpp vid_debug.cpp vid_packet_inspect.cpp)
list(APPEND MP_STREAM_SOURCES vid_sec_judge_recovery.cpp vid_nack_list.cpp)
list(APPEND MP_STREAM_SOURCES vid_sec6_judge.cpp)
set(MP_STREAM_STANDIN_SOURCES)
set(MP_STREAM_TESTS tests/mp_stream_model_test.cpp tests/mp_stream_lifecycle_test.cpp
  tests/mp_stream_task_test.cpp)
