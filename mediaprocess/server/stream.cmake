# The stream layer of the media-process server, included by this folder's
# CMakeLists.txt. The stand-in files hold weak definitions of what the layer
# calls of parts not built yet; each goes once the part it stands in for lands.
# Every part's sources are listed here, so that every program that builds
# the layer builds all of it; the parts' own lists (mp_stream_*.cmake) hold
# their test programs.
set(MP_STREAM_SOURCES stream/mp_stream_model.cpp stream/mp_stream_lifecycle.cpp stream/mp_stream_task.cpp stream/mp_stream_crypto.cpp
  stream/mp_stream_addr.cpp stream/mp_stream_chancfg.cpp stream/mp_stream_sockcfg.cpp
  stream/mp_stream_pace.cpp stream/mp_stream_txq.cpp stream/mp_stream_split.cpp
  stream/mp_stream_feedback.cpp stream/mp_stream_print.cpp stream/mp_stream_bd_detect.cpp stream/mp_stream_bd_loss.cpp stream/mp_stream_bd_delay.cpp
  stream/mp_stream_path.cpp stream/mp_stream_procs.cpp
  stream/mp_stream_retrans.cpp)
list(APPEND MP_STREAM_SOURCES vid/vid_interface.cpp vid/vid_proc.cpp vid/vid_debug.cpp vid/vid_packet_inspect.cpp)
list(APPEND MP_STREAM_SOURCES vid/vid_sec_judge_recovery.cpp vid/vid_nack_list.cpp)
list(APPEND MP_STREAM_SOURCES vid/vid_sec6_judge.cpp)
set(MP_STREAM_STANDIN_SOURCES)
set(MP_STREAM_TESTS tests/mp_stream_model_test.cpp tests/mp_stream_lifecycle_test.cpp
  tests/mp_stream_task_test.cpp)
