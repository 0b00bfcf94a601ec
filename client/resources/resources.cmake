# Built-in resources of the graphical program, compiled into an object
# library that the shell library takes in.
qt5_add_resources(PONTIVAR_CLIENT_QRC ${CMAKE_CURRENT_LIST_DIR}/placeholder.qrc)
add_library(pontivar_client_resources OBJECT ${PONTIVAR_CLIENT_QRC})
set_target_properties(pontivar_client_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(pontivar_client_resources PRIVATE Qt5::Core)
