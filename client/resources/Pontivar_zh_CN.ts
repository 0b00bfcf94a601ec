<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>App Id:</source>
        <translation>应用 ID：</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>New version:</source>
        <translation>新版本：</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
</context>
<context>
    <name>AssociationDropDownMenu</name>
</context>
<context>
    <name>AudioRecognitionDialog</name>
    <message>
        <source>The audio output is abnormal. You are advised to set the audio adapter to %1.</source>
        <translation>音频输出异常，建议将音频设备设置为%1。</translation>
    </message>
</context>
<context>
    <name>AudioRecognitionDialogClass</name>
    <message>
        <source>No Sound</source>
        <translation>无声音</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
</context>
<context>
    <name>BubbleDialogClass</name>
    <message>
        <source>After this function is enabled, the device performs projection in hardcoding mode, which increases the projection resolution and frame rate and improves projection experience. After this function is disabled, the projection resolution and frame rate will decrease.</source>
        <translation>开启后，设备将以硬件编码方式投屏，可提升投屏分辨率和帧率，改善投屏体验。关闭后，投屏分辨率和帧率将会降低。</translation>
    </message>
</context>
<context>
    <name>CertUpdateDialog</name>
    <message>
        <source>The certificate of this endpoint has changed.</source>
        <translation>此终端的证书已更改。</translation>
    </message>
    <message>
        <source>Trusted fingerprint:</source>
        <translation>已信任的指纹：</translation>
    </message>
    <message>
        <source>New fingerprint:</source>
        <translation>新指纹：</translation>
    </message>
    <message>
        <source>Trust</source>
        <translation>信任</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Server certificate information:</source>
        <translation>服务器证书信息：</translation>
    </message>
    <message>
        <source>Issued by: </source>
        <translation>颁发者：</translation>
    </message>
    <message>
        <source>Issued to:</source>
        <translation>颁发给：</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>to</source>
        <translation>至</translation>
    </message>
    <message>
        <source>Certificate Trust Authorization</source>
        <translation>证书信任授权</translation>
    </message>
    <message>
        <source>The security certificate of the connected server has expired.Are you sure you want to continue?</source>
        <translation>所连接服务器的安全证书已过期。确定要继续吗？</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialog</name>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Diagnosis is not available in this build.</source>
        <translation>此版本不提供诊断功能。</translation>
    </message>
    <message>
        <source>Multicast diagnosis is not available in this build.</source>
        <translation>此版本不提供组播诊断功能。</translation>
    </message>
</context>
<context>
    <name>CollectLogDialog</name>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Collect the client's logs.</source>
        <translation>收集客户端日志。</translation>
    </message>
    <message>
        <source>Log collection is not available in this build.</source>
        <translation>此版本不提供日志收集功能。</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation>连接数已达上限</translation>
    </message>
    <message>
        <source>The connection is terminated by the endpoint</source>
        <translation>终端已断开连接</translation>
    </message>
    <message>
        <source>Pontivar is disconnected. Check your network connection.</source>
        <translation>Pontivar已断开，请检查网络连接。</translation>
    </message>
</context>
<context>
    <name>ErrorDialogClass</name>
</context>
<context>
    <name>ExitConffirmDialog</name>
    <message>
        <source>Are you sure you want to quit?</source>
        <translation>确定要退出吗？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Disabling Mirror &amp; Control will automatically release the host role. Continue?</source>
        <translation>关闭镜像控制将自动释放主持人角色，是否继续？</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the mirror &amp; control function?</source>
        <translation>确定要退出镜像控制吗？</translation>
    </message>
</context>
<context>
    <name>FailurePromptForm</name>
    <message>
        <source>The projection code is incorrect, or the computer and endpoint are not on the same network.</source>
        <translation>投屏码错误，或电脑与终端不在同一网络。</translation>
    </message>
    <message>
        <source>Projection failed, reconnecting to the network, please try again later.</source>
        <translation>投屏失败，正在重新连接网络，请稍后重试。</translation>
    </message>
    <message>
        <source>Incorrect projection code. Please try again.</source>
        <translation>投屏码错误，请重试。</translation>
    </message>
    <message>
        <source>Connect failed. Projection code is incorrect or expired. Please check it and try again.</source>
        <translation>连接失败，投屏码错误或已过期，请检查后重试。</translation>
    </message>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation>投屏码错误次数过多，客户端已被锁定，请5分钟后重试。</translation>
    </message>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation>连接数已达上限</translation>
    </message>
    <message>
        <source>The device is being upgraded. Please try again later.</source>
        <translation>设备正在升级，请稍后重试。</translation>
    </message>
    <message>
        <source>Connection failed or the endpoint rejected the connection request</source>
        <translation>连接失败或终端拒绝了连接请求</translation>
    </message>
    <message>
        <source>The endpoint does not support projection. Check the endpoint projection configuration.</source>
        <translation>终端不支持投屏，请检查终端投屏配置。</translation>
    </message>
    <message>
        <source>Projection capability disabled. Check the endpoint projection configuration.</source>
        <translation>投屏功能已禁用，请检查终端投屏配置。</translation>
    </message>
    <message>
        <source>Poor network conditions. Try again later.</source>
        <translation>网络状况不佳，请稍后重试。</translation>
    </message>
    <message>
        <source>The current meeting does not support projection.</source>
        <translation>当前会议不支持投屏。</translation>
    </message>
    <message>
        <source>The endpoint is busy. Please try again later.</source>
        <translation>终端忙，请稍后重试。</translation>
    </message>
    <message>
        <source>Connection failed due to an incorrect projection code.</source>
        <translation>投屏码错误，连接失败。</translation>
    </message>
    <message>
        <source>Screen sharing request rejected.</source>
        <translation>屏幕共享请求被拒绝。</translation>
    </message>
    <message>
        <source>The permission to share the screen has been canceled.</source>
        <translation>屏幕共享权限已取消。</translation>
    </message>
    <message>
        <source>The projection function is disabled.</source>
        <translation>投屏功能已禁用。</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>View Help</source>
        <translation>查看帮助</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>HelpInterfaceDialog</name>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Enter the projection code that the endpoint shows to connect to it.</source>
        <translation>输入终端显示的投屏码即可连接。</translation>
    </message>
    <message>
        <source>Frequently asked questions</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>Why can DOVI not be used?</source>
        <translation>为什么无法使用 DOVI？</translation>
    </message>
</context>
<context>
    <name>InputAssociationDialog</name>
    <message>
        <source>P2P projection is not supported. Connect your computer and endpoint to the same LAN.</source>
        <translation>不支持 P2P 投屏。请将电脑和终端连接到同一局域网。</translation>
    </message>
    <message>
        <source>Available projection codes</source>
        <translation>可用的投屏码</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connecting…</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>Enter a projection code</source>
        <translation>请输入投屏码</translation>
    </message>
    <message>
        <source>The projection code the endpoint shows: 8 letters or digits, or 6.
An IP address is not taken here.</source>
        <translation>终端显示的投屏码：8位或6位字母或数字。
此处不接受IP地址。</translation>
    </message>
    <message>
        <source>Connect the computer and endpoint to the same network</source>
        <translation>将电脑与终端连接至同一网络</translation>
    </message>
    <message>
        <source>Nearby endpoints found</source>
        <translation>发现附近终端</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Enter from the computer keyboard if the projection code contains letters.</source>
        <translation>显示字母投屏码时，请使用电脑键盘输入。</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>屏幕共享中</translation>
    </message>
    <message>
        <source>Stop Share</source>
        <translation>停止共享</translation>
    </message>
    <message>
        <source>Cast audio</source>
        <translation>投放音频</translation>
    </message>
    <message>
        <source>Support DOVI function</source>
        <translation>支持分布式会议功能</translation>
    </message>
    <message>
        <source>  Disconnect  </source>
        <translation>  断开连接  </translation>
    </message>
    <message>
        <source>Remote control</source>
        <translation>遥控器</translation>
    </message>
    <message>
        <source>Mirror &amp;&amp; Control</source>
        <translation>镜像控制</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>遥控器</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像机</translation>
    </message>
    <message>
        <source>Leave meeting</source>
        <translation>离开会议</translation>
    </message>
    <message>
        <source>Connect: %1</source>
        <translation>连接：%1</translation>
    </message>
    <message>
        <source>Device Connected</source>
        <translation>设备已连接</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新连接...</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
</context>
<context>
    <name>MirrorCastDialog</name>
    <message>
        <source>Connected Device (%1)</source>
        <translation>已连接设备（%1）</translation>
    </message>
</context>
<context>
    <name>MirrorCastDialogClass</name>
    <message>
        <source>Mirror &amp; Control</source>
        <translation>镜像与控制</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像机</translation>
    </message>
    <message>
        <source>Device Control
Permissions</source>
        <translation>设备控制
权限</translation>
    </message>
    <message>
        <source>Switch Screen</source>
        <translation>切换屏幕</translation>
    </message>
    <message>
        <source>Primary screen</source>
        <translation>主屏幕</translation>
    </message>
    <message>
        <source>Secondary screen</source>
        <translation>副屏幕</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Leave meeting</source>
        <translation>离开会议</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>权限</translation>
    </message>
    <message>
        <source>Connected Device (%1)</source>
        <translation>已连接设备（%1）</translation>
    </message>
    <message>
        <source>   Release Host Role   </source>
        <translation>   释放主持人角色   </translation>
    </message>
</context>
<context>
    <name>MirrorShowDialogClass</name>
    <message>
        <source>Mirroring Control</source>
        <translation>镜像控制</translation>
    </message>
</context>
<context>
    <name>MirrorToolDialogClass</name>
</context>
<context>
    <name>MirrorToolHomeClass</name>
</context>
<context>
    <name>MultipleUserProtectionTipsDialogClass</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>OpenWifiDialog</name>
    <message>
        <source>Enable WLAN for a better projection experience?</source>
        <translation>开启WLAN将获得更好的投屏体验</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>PerssionMenuItemDialog</name>
    <message>
        <source>Moderator | </source>
        <translation>主持人 | </translation>
    </message>
    <message>
        <source>Projecting</source>
        <translation>投屏中</translation>
    </message>
    <message>
        <source>Mirroring</source>
        <translation>镜像中</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
</context>
<context>
    <name>PerssionMenuItemDialogClass</name>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
</context>
<context>
    <name>PrefferSettingForMac</name>
    <message>
        <source>Enabling Permissions</source>
        <translation>开启权限</translation>
    </message>
    <message>
        <source>You can use Pontivar only after all the following permissions are enabled:</source>
        <translation>开启以下全部权限后才能使用 Pontivar：</translation>
    </message>
    <message>
        <source>Screencast</source>
        <translation>屏幕录制</translation>
    </message>
    <message>
        <source>The Screen capture function can be used after this function is enabled.</source>
        <translation>开启后可使用屏幕捕获功能。</translation>
    </message>
    <message>
        <source>unopened</source>
        <translation>未开启</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像机</translation>
    </message>
    <message>
        <source>Enables or disables the large-screen camera.</source>
        <translation>开启或关闭大屏摄像机。</translation>
    </message>
    <message>
        <source>Microphone </source>
        <translation>麦克风 </translation>
    </message>
    <message>
        <source>Enable audio recording.</source>
        <translation>允许录音。</translation>
    </message>
    <message>
        <source>ReverseControl</source>
        <translation>反向控制</translation>
    </message>
    <message>
        <source>The reverse control function can be used after this function is enabled.</source>
        <translation>开启后可使用反向控制功能。</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已开启</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Projection failed. Please try again later.</source>
        <translation>投屏失败，请稍后重试。</translation>
    </message>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation>投屏码错误次数过多，客户端已被锁定，请5分钟后重试。</translation>
    </message>
    <message>
        <source>The number of projection sources has exceeded the upper limit. Stop projection from some devices and try again.</source>
        <translation>投屏源数量已超过上限，请停止部分设备的投屏后重试。</translation>
    </message>
    <message>
        <source>Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.</source>
        <translation>授权未确认，请重新申请授权并在终端上确认。</translation>
    </message>
    <message>
        <source>The number of connected devices has exceeded the upper limit. Please disconnect some of them and try again.</source>
        <translation>已连接设备数量超过上限，请断开部分设备后重试。</translation>
    </message>
    <message>
        <source>The screen is being shared. The mirroring &amp; control function is not currently supported.</source>
        <translation>正在共享屏幕，暂不支持镜像控制功能。</translation>
    </message>
    <message>
        <source>Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.</source>
        <translation>授权失败，请断开与终端的连接，重新连接后重试。</translation>
    </message>
    <message>
        <source>Client for screen mirroring does not exist</source>
        <translation>镜像客户端不存在</translation>
    </message>
    <message>
        <source>Endpoint is being upgraded</source>
        <translation>终端正在升级</translation>
    </message>
    <message>
        <source>The mirroring and control function is not currently supported. To use it, go to Settings &gt; Smart Functions on the large screen and enable multi-device collaboration.</source>
        <translation>暂不支持镜像控制功能。如需使用，请在大屏的“设置 &gt; 智能功能”中开启多设备协同。</translation>
    </message>
    <message>
        <source>The mirroring and control request has been rejected.</source>
        <translation>镜像控制请求被拒绝。</translation>
    </message>
    <message>
        <source>The endpoint is in sleep mode and screen mirroring has stopped.</source>
        <translation>终端已休眠，镜像已停止。</translation>
    </message>
    <message>
        <source>Screen mirroring disconnected.</source>
        <translation>镜像已断开。</translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through a hotspot. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation>通过热点连接时，设备不支持组播模式镜像，请在终端投屏应用中切换到单播模式。</translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through Wi-Fi Direct. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation>通过Wi-Fi直连时，设备不支持组播模式镜像，请在终端投屏应用中切换到单播模式。</translation>
    </message>
    <message>
        <source>The PC system does not support mirroring.</source>
        <translation>电脑系统不支持镜像。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control has been rejected.</source>
        <translation>镜像控制已被拒绝。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation>镜像控制权限已取消。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control is disabled.</source>
        <translation>镜像控制已禁用。</translation>
    </message>
    <message>
        <source>Insufficient computer performance. Reduce the computer's screen resolution or close some applications.</source>
        <translation>电脑性能不足，请降低电脑屏幕分辨率或关闭部分应用。</translation>
    </message>
    <message>
        <source>Restart later</source>
        <translation>稍后重启</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>立即重启</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>Go</source>
        <translation>前往</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Other user is in use</source>
        <translation>其他用户正在使用</translation>
    </message>
    <message>
        <source>     %1 digits</source>
        <translation>     %1位投屏码</translation>
    </message>
    <message>
        <source>Reverse control is unavailable: the endpoint cannot control this computer.</source>
        <translation>反向控制不可用：终端无法控制本电脑。</translation>
    </message>
    <message>
        <source>The page will be displayed in the browser</source>
        <translation>页面将在浏览器中显示</translation>
    </message>
    <message>
        <source>Logs can be uploaded only after approval is selected.</source>
        <translation>勾选同意后才能上传日志。</translation>
    </message>
    <message>
        <source>An authorization request has been sent to your endpoint. Go to your endpoint and authorize the request.</source>
        <translation>授权请求已发送到终端，请在终端上授权。</translation>
    </message>
    <message>
        <source>Too many attempts. Try again later.</source>
        <translation>尝试次数过多，请稍后重试。</translation>
    </message>
    <message>
        <source>The primary screen is now being displayed, and touch control is enabled</source>
        <translation>正在显示主屏幕，触控已开启</translation>
    </message>
    <message>
        <source>The secondary screen is now being displayed, and touch control is disabled</source>
        <translation>正在显示副屏幕，触控已关闭</translation>
    </message>
    <message>
        <source>Touch Control Enabled</source>
        <translation>触控已开启</translation>
    </message>
    <message>
        <source>Touch Control Disabled</source>
        <translation>触控已关闭</translation>
    </message>
    <message>
        <source>The secondary screen is now being displayed</source>
        <translation>正在显示副屏幕</translation>
    </message>
    <message>
        <source>The primary screen is now being displayed</source>
        <translation>正在显示主屏幕</translation>
    </message>
    <message>
        <source>Resolution less the supported 800 * 600 resolution for mirror</source>
        <translation>分辨率低于镜像支持的 800 * 600</translation>
    </message>
    <message>
        <source>Enable Ultrasonic Discovery first</source>
        <translation>请先开启超声波发现</translation>
    </message>
    <message>
        <source>Projection failed, reconnecting to the network, please try again later.</source>
        <translation>投屏失败，正在重新连接网络，请稍后重试。</translation>
    </message>
    <message>
        <source>The current network is poor. Please try again later.</source>
        <translation>当前网络较差，请稍后重试。</translation>
    </message>
    <message>
        <source>The screen is mirroring &amp; control. The shared function is not currently supported.</source>
        <translation>屏幕正在镜像与控制，暂不支持共享。</translation>
    </message>
    <message>
        <source>Failed to use DOVI. The mirroring is being processed. Disable the mirroring and try again.</source>
        <translation>无法使用 DOVI，镜像正在进行。请关闭镜像后重试。</translation>
    </message>
    <message>
        <source>The DOVI speaker fails to play the sound.Disable the mirroring or switch to another speaker.</source>
        <translation>DOVI 扬声器无法播放声音。请关闭镜像或切换到其他扬声器。</translation>
    </message>
    <message>
        <source>Applying for terminal authorization...</source>
        <translation>正在申请终端授权...</translation>
    </message>
    <message>
        <source>The endpoint's devices are in use. Release them and try again.</source>
        <translation>终端设备正在使用中，请释放后重试。</translation>
    </message>
    <message>
        <source>A meeting is in progress on the endpoint. End it and try again.</source>
        <translation>终端正在会议中，请结束会议后重试。</translation>
    </message>
    <message>
        <source>You have not obtained authorization from the endpoint. Connect and try again.</source>
        <translation>尚未获得终端授权，请连接后重试。</translation>
    </message>
    <message>
        <source>The multi-device collaboration function is not enabled on the terminal. Enable it.</source>
        <translation>终端未开启多设备协同功能，请开启。</translation>
    </message>
    <message>
        <source>Mirror Failed</source>
        <translation>镜像失败</translation>
    </message>
    <message>
        <source>Reconnecting for screen mirroring...</source>
        <translation>正在为屏幕镜像重新连接...</translation>
    </message>
    <message>
        <source>Network is reconnecting for screen mirroring.</source>
        <translation>网络正在为屏幕镜像重新连接。</translation>
    </message>
    <message>
        <source>Mirror &amp; control failed. Reconnecting... Please try again later.</source>
        <translation>镜像与控制失败，正在重新连接...请稍后重试。</translation>
    </message>
    <message>
        <source>Image &amp; control is unavailable because DOVI has not been authorized.</source>
        <translation>DOVI 未授权，无法使用镜像与控制。</translation>
    </message>
    <message>
        <source>DOVI is unavailable because image &amp; control has not been authorized.</source>
        <translation>镜像与控制未授权，无法使用 DOVI。</translation>
    </message>
</context>
<context>
    <name>ReConfirmation</name>
    <message>
        <source>Are you sure you want to leave the meeting? </source>
        <translation>确定要离开会议吗？ </translation>
    </message>
    <message>
        <source>To switch languages, Pontivar needs to be restarted to take effect. Should you restart it now?</source>
        <translation>切换语言需要重启Pontivar后生效，是否立即重启？</translation>
    </message>
    <message>
        <source>The smart projector will take effect when it is inserted into the computer next time.</source>
        <translation>智能投屏器将在下次插入电脑时生效。</translation>
    </message>
    <message>
        <source>Disconnect?</source>
        <translation>是否断开连接？</translation>
    </message>
    <message>
        <source>Failed to download the security certificate. The computer is on a different network from the endpoint.</source>
        <translation>安全证书下载失败，电脑与终端不在同一网络。</translation>
    </message>
    <message>
        <source>Authorization canceled</source>
        <translation>授权已取消</translation>
    </message>
    <message>
        <source>Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.</source>
        <translation>终端未开启多设备协同，镜像已停止。</translation>
    </message>
    <message>
        <source>The endpoint is in sleep mode and screen mirroring has stopped.</source>
        <translation>终端已休眠，镜像已停止。</translation>
    </message>
    <message>
        <source>Screen mirroring disconnected</source>
        <translation>镜像已断开</translation>
    </message>
    <message>
        <source>Mirroring control has been canceled.</source>
        <translation>镜像控制已取消。</translation>
    </message>
    <message>
        <source>Failed to check the certificate.</source>
        <translation>证书校验失败。</translation>
    </message>
    <message>
        <source>Certificate update failed.</source>
        <translation>证书更新失败。</translation>
    </message>
    <message>
        <source>Failed to update the certificate. Switch to the LAN and try again.</source>
        <translation>证书更新失败，请切换到局域网后重试。</translation>
    </message>
    <message>
        <source>DOVI is in use. Switch to the mirror &amp; control function?</source>
        <translation>分布式会议功能正在使用，是否切换到镜像控制？</translation>
    </message>
    <message>
        <source>The mirror &amp; control service is disconnected due to a network exception.</source>
        <translation>网络异常，镜像控制服务已断开。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation>镜像控制权限已取消。</translation>
    </message>
    <message>
        <source>The permission to share the screen has been canceled.</source>
        <translation>屏幕共享权限已取消。</translation>
    </message>
    <message>
        <source>After the host role is released, you will automatically exit Permissions. Continue?</source>
        <translation>释放主持人角色后将自动退出权限管理，是否继续？</translation>
    </message>
    <message>
        <source>Disabling Mirror &amp; Control will automatically release the host role. Continue?</source>
        <translation>关闭镜像控制将自动释放主持人角色，是否继续？</translation>
    </message>
    <message>
        <source>The mirror &amp; control service is abnormal. You are advised to diagnose the multicast environment.</source>
        <translation>镜像控制服务异常，建议诊断组播环境。</translation>
    </message>
    <message>
        <source>Leave and end the meeting</source>
        <translation>离开并结束会议</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>SettingDialog</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Close button</source>
        <translation>关闭按钮</translation>
    </message>
    <message>
        <source>Exit the program</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>最小化到托盘</translation>
    </message>
    <message>
        <source>No system tray</source>
        <translation>无系统托盘</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Takes effect after restart</source>
        <translation>重启后生效</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Mouse Display</source>
        <translation>鼠标显示</translation>
    </message>
    <message>
        <source>  Laser pointer</source>
        <translation>  激光笔</translation>
    </message>
    <message>
        <source>  Cursor</source>
        <translation>  光标</translation>
    </message>
    <message>
        <source>After sharing</source>
        <translation>共享后</translation>
    </message>
    <message>
        <source>Auto-hide window</source>
        <translation>自动隐藏窗口</translation>
    </message>
    <message>
        <source>Digits</source>
        <translation>位数</translation>
    </message>
    <message>
        <source>6/8 digits</source>
        <translation>6/8 位</translation>
    </message>
    <message>
        <source>Over 8 Digits</source>
        <translation>8 位以上</translation>
    </message>
    <message>
        <source>Image Enhancement</source>
        <translation>图像增强</translation>
    </message>
    <message>
        <source>Wi-Fi P2P projection</source>
        <translation>Wi-Fi P2P 投屏</translation>
    </message>
    <message>
        <source>Choose Screen</source>
        <translation>选择屏幕</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>When enabled, nearby endpoints that support ultrasonic wave can be detected.</source>
        <translation>开启后可发现附近支持超声波的终端。</translation>
    </message>
</context>
<context>
    <name>SettingMenuDialog</name>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Customer Service</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
</context>
<context>
    <name>StandinMessageDialog</name>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Customer Service</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>Upgradedialog</name>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>A new version is detected. Download now?</source>
        <translation>检测到新版本，是否立即下载？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>UploadingLogsDialog</name>
    <message>
        <source>Upload logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>The problem-report upload is not available in this build.</source>
        <translation>此版本不提供问题报告上传功能。</translation>
    </message>
</context>
<context>
    <name>privacyStatementdialog</name>
    <message>
        <source>Before you use Pontivar, read the user agreement and the privacy statement. Pontivar keeps its settings and logs on this computer. Do you agree?</source>
        <translation>使用 Pontivar 前，请阅读用户协议和隐私声明。Pontivar 将设置和日志保存在本机。是否同意？</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>同意</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>不同意</translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation>隐私声明</translation>
    </message>
</context>
</TS>
