# The stream layer of the media-process server, included by this folder's
# CMakeLists.txt. The stand-in files hold weak definitions of what the layer
# calls of parts not built yet; each goes once the part it stands in for lands.
set(MP_STREAM_SOURCES mp_stream_model.cpp mp_stream_lifecycle.cpp mp_stream_task.cpp mp_stream_crypto.cpp)
set(MP_STREAM_STANDIN_SOURCES standin_stream_ops.cpp)
set(MP_STREAM_TESTS tests/mp_stream_model_test.cpp tests/mp_stream_lifecycle_test.cpp
  tests/mp_stream_task_test.cpp)
