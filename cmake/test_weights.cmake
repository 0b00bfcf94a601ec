# How long each long test runs and how busy it keeps the processor, from a
# run of the suite, for tools/run-tests' schedule (four tests per core, as
# most tests mostly wait on peers and timers):
#   COST: the seconds it took; CTest starts the longest first, so that in a
#   fresh build tree the long waits overlap the rest of the suite.
#   PROCESSORS: its CPU seconds per second, in quarters of a core (1 to 4),
#   so that the tests that compute share the cores and the waiting ones fill
#   the slots between them.
# A test not listed costs 0 and takes one slot. A new long or busy test goes
# in here (tools/ci-time prints the slowest).
set(NUVI_TEST_WEIGHTS
  # test                                     cost  quarters
  projection_keyapp_test                      162  1
  projection_session_test                     120  1
  projection_media_events_test                115  1
  projection_media_rate_test                  108  1
  video_codec_h264se_order_test               105  4
  mediacontrol_channels_rtp_test              103  1
  client_settings_dialog_test                  90  1
  aud_dev_monitor_test                         80  1
  video_codec_h264enc_test                     76  4
  projection_mirror_test                       76  1
  projection_appchan_test                      75  1
  client_program_share_road_test               75  2
  projection_media_dovi_test                   69  1
  projection_pin_test                          68  1
  projection_trust_test                        66  1
  projection_channel_test                      64  1
  client_mirror_cast_panel_test                62  1
  video_codec_h264dec_test                     61  4
  video_master_adapter_boot_test               40  1
  os_timer_tick_test                           58  1
  projection_share_test                        57  1
  projection_media_params_test                 57  1
  projection_connect_test                      54  1
  projection_devices_test                      47  1
  projection_dispatch_test                     44  1
  projection_media_channel_test                43  1
  mediaprocess_server_test                     42  1
  projection_core_test                         42  1
  client_main_window_test                      41  2
  client_program_test                          39  3
  projection_diagnosis_test                    38  1
  projection_media_devices_test                38  1
  client_mirror_show_window_test               34  2
  client_public_method_test                    33  1
  aud_engine_end_test                          32  2
  projection_mirror_road_test                  32  4
  projection_media_service_test                30  1
  mediacontrol_server_test                     29  1
  projection_reverse_ctrl_test                 29  1
  mediacontrol_utils_services_test             28  1
  mediacontrol_client_test                     28  1
  projection_code_test                         25  1
  projection_media_caps_test                   24  1
  aud_stream_test                              31  1
  audio_api_test                               22  1
  projection_mirror_control_test               22  2
  om_log_client_test                           20  1
  aud_engine_load_test                         20  4
  mediacontrol_device_speaker_test             20  1
  mediaprocess_rtp_stack_test                  19  1
  video_vlink_source_test                      16  1
  client_permission_row_test                   16  1
  om_config_server_test                        16  4
  om_inspect_server_test                       15  1
  video_interface_log_test                     15  1
  mediaprocess_stream_pace_test                15  2
  sdk_inner_test                               15  1
  endpoint_standin_test                        15  3
  video_log_test                               12  1
  mediaprocess_stream_path_test                12  1
  os_sysctrl_boot_test                         10  1
  os_timer_manager_test                        10  1
  audio_api_log_test                           10  1
  util_https_client_test                       10  2
  projection_api_test                          10  1
  projection_share_media_test                   9  2
  client_settings_menu_test                     8  4
  client_config_test                            4  3
  client_posted_events_test                     4  3
  projection_zir_test                           4  4
  client_code_history_test                      4  4
  h264kernels_test                              4  4
)
