<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Long file: the one Chinese catalogue of the graphical program, one message per translated text. -->
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>AboutDialog</source>
        <translation>关于</translation>
    </message>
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
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>《Personal Data Collection List》</source>
        <translation>《个人数据收集清单》</translation>
    </message>
    <message>
        <source>《Varnok Pontivar User Agreement》</source>
        <translation>《Varnok Pontivar 用户协议》</translation>
    </message>
    <message>
        <source>《Open Source License》</source>
        <translation>《开源软件声明》</translation>
    </message>
    <message>
        <source>Copyright © %1 The Pontivar project. All rights reserved.</source>
        <translation>版权所有 © %1 Pontivar 项目。保留一切权利。</translation>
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
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Validity: </source>
        <translation>有效期：</translation>
    </message>
    <message>
        <source>The security certificate of the connected server has expired. Are you sure you want to continue?</source>
        <translation>所连接服务器的安全证书已过期。确定要继续吗？</translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Pontivar client.Update the certificate from the server.</source>
        <translation>Pontivar 客户端的安全证书验证失败。请从服务器更新证书。</translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Pontivar client. Update the certificate from the server.</source>
        <translation>Pontivar 客户端的安全证书验证失败。请从服务器更新证书。</translation>
    </message>
    <message>
        <source>The initial certificate has expired. Trust it anyway?</source>
        <translation>初始证书已过期。仍要信任它吗？</translation>
    </message>
    <message>
        <source>The initial certificate for this operation has expired. You can update the certificate to the latest version by downloading it from the server. Trust this operation anyway?</source>
        <translation>此操作的初始证书已过期。您可以从服务器下载最新版本的证书进行更新。仍要信任此操作吗？</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialog</name>
    <message>
        <source>Enter the project code of the endpoint to diagnose the connection between the client and endpoint.</source>
        <translation>输入终端的投屏码，诊断客户端与终端之间的连接。</translation>
    </message>
    <message>
        <source>     %1 digits</source>
        <translation>     %1 位</translation>
    </message>
    <message>
        <source>Abnormal(%1) , Warning(%2) , Undiagnosed(%3)</source>
        <translation>异常(%1)，警告(%2)，未诊断(%3)</translation>
    </message>
    <message>
        <source>Abnormal(%1) , Warning(%2)</source>
        <translation>异常(%1)，警告(%2)</translation>
    </message>
    <message>
        <source>If the diagnosis result cannot resolve your problem, </source>
        <translation>如果诊断结果无法解决您的问题，</translation>
    </message>
    <message>
        <source>contact online customer service</source>
        <translation>请联系在线客服</translation>
    </message>
    <message>
        <source> service for assistance.</source>
        <translation>寻求帮助。</translation>
    </message>
    <message>
        <source>Intelligent Diagnosis</source>
        <translation>智能诊断</translation>
    </message>
    <message>
        <source>Basic Diagnosis</source>
        <translation>基础诊断</translation>
    </message>
    <message>
        <source>Network Diagnosis</source>
        <translation>网络诊断</translation>
    </message>
    <message>
        <source>Enhanced Diagnosis</source>
        <translation>增强诊断</translation>
    </message>
    <message>
        <source>    Ultrasonic Discovery</source>
        <translation>    超声波发现</translation>
    </message>
    <message>
        <source>    Multicast Environment</source>
        <translation>    组播环境</translation>
    </message>
    <message>
        <source>    DOVI</source>
        <translation>    DOVI</translation>
    </message>
    <message>
        <source>Diagnose the operating system version, software version, network adapter, and graphics card.</source>
        <translation>诊断操作系统版本、软件版本、网络适配器和显卡。</translation>
    </message>
    <message>
        <source>Operating System Version</source>
        <translation>操作系统版本</translation>
    </message>
    <message>
        <source>Network Adapter</source>
        <translation>网络适配器</translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation>显卡</translation>
    </message>
    <message>
        <source>Client Version</source>
        <translation>客户端版本</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Diagnosing...</source>
        <translation>正在诊断...</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>重新诊断</translation>
    </message>
    <message>
        <source>Please enter the projection code</source>
        <translation>请输入投屏码</translation>
    </message>
    <message>
        <source>Local IP Address</source>
        <translation>本机 IP 地址</translation>
    </message>
    <message>
        <source>Endpoint IP Address</source>
        <translation>终端 IP 地址</translation>
    </message>
    <message>
        <source>LAN Status</source>
        <translation>局域网状态</translation>
    </message>
    <message>
        <source>Wi-Fi P2P Projection</source>
        <translation>Wi-Fi P2P 投屏</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详情</translation>
    </message>
    <message>
        <source>DOVI</source>
        <translation>DOVI</translation>
    </message>
    <message>
        <source>To diagnose more items, you are advised to connect the client to the endpoint first.</source>
        <translation>如需诊断更多项目，建议先将客户端连接到终端。</translation>
    </message>
    <message>
        <source>DOVI Capability on Client</source>
        <translation>客户端 DOVI 能力</translation>
    </message>
    <message>
        <source>DOVI Capability on Endpoint</source>
        <translation>终端 DOVI 能力</translation>
    </message>
    <message>
        <source>Multi-device Collaboration on Endpoint</source>
        <translation>终端多设备协同</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Wi-Fi Status</source>
        <translation>Wi-Fi 状态</translation>
    </message>
    <message>
        <source>Wi-Fi Band</source>
        <translation>Wi-Fi 频段</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>Quickly locate the ultrasonic projection problem by detecting the microphone and analyzing the ultrasonic wave segment.</source>
        <translation>通过检测麦克风并分析超声波频段，快速定位超声波投屏问题。</translation>
    </message>
    <message>
        <source>Microphone device</source>
        <translation>麦克风设备</translation>
    </message>
    <message>
        <source>Ensure that the microphone is not damaged or muted. The sound pickup effect varies depending on the microphone's audio settings and deteriorates if the microphone sensitivity is low.</source>
        <translation>请确保麦克风未损坏且未静音。拾音效果因麦克风的音频设置而异，麦克风灵敏度较低时效果会变差。</translation>
    </message>
    <message>
        <source>Multicast Environment</source>
        <translation>组播环境</translation>
    </message>
    <message>
        <source>Endpoint Multicast Diagnosis Capability</source>
        <translation>终端组播诊断能力</translation>
    </message>
    <message>
        <source>Endpoint Mirror &amp; Control Multicast Capability</source>
        <translation>终端镜像与控制组播能力</translation>
    </message>
    <message>
        <source>Service Network Multicast Capability</source>
        <translation>业务网络组播能力</translation>
    </message>
    <message>
        <source>The current microphone can pick up ultrasonic waves normally.</source>
        <translation>当前麦克风可以正常拾取超声波。</translation>
    </message>
    <message>
        <source>The microphone cannot pick up sound normally. Check whether the microphone is available.</source>
        <translation>麦克风无法正常拾音，请检查麦克风是否可用。</translation>
    </message>
    <message>
        <source>Check whether the computer is equipped with a microphone and whether the microphone sampling rate is set to 48 kHz.</source>
        <translation>请检查电脑是否配有麦克风，以及麦克风采样率是否设置为 48 kHz。</translation>
    </message>
    <message>
        <source>The current ultrasonic wave picked up by the microphone is weak:
1. The microphone of the computer may be faulty. 
2. It may be due to the microphone's audio settings. 
3. There may be no large screen sending ultrasonic wave nearby.</source>
        <translation>当前麦克风拾取到的超声波较弱：
1. 电脑的麦克风可能有故障。
2. 可能与麦克风的音频设置有关。
3. 附近可能没有正在发送超声波的大屏。</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>不支持</translation>
    </message>
    <message>
        <source>Supported</source>
        <translation>支持</translation>
    </message>
    <message>
        <source>Connect to endpoint first</source>
        <translation>请先连接终端</translation>
    </message>
    <message>
        <source>The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later versions support this diagnosis.</source>
        <translation>当前终端版本不支持组播环境诊断，仅 24.1.0 及以后的版本支持此诊断。</translation>
    </message>
    <message>
        <source>The current endpoint does not support mirror &amp; control the Large Screen.</source>
        <translation>当前终端不支持镜像与控制大屏。</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>The DOVI driver has not been installed. Reinstall the client and select Install DOVI driver.</source>
        <translation>未安装 DOVI 驱动。请重新安装客户端并选择安装 DOVI 驱动。</translation>
    </message>
    <message>
        <source>DOVI service not started</source>
        <translation>DOVI 服务未启动</translation>
    </message>
    <message>
        <source>1. The multicast mode is not set on the endpoint. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Mirror &amp; Control to Multicast.
2. The Projection Network of the endpoint is not set to Wired Network or Wi-Fi. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Projection Network to Wired Network or Wi-Fi.
3. The device does not support mirroring in multicast mode while connected through Wi-Fi Direct or hotspot.</source>
        <translation>1. 终端未设置组播模式。请在投屏应用中点击右上角的齿轮图标，选择“高级”，将“镜像与控制”设置为“组播”。
2. 终端的投屏网络未设置为有线网络或 Wi-Fi。请在投屏应用中点击右上角的齿轮图标，选择“高级”，将“投屏网络”设置为“有线网络”或“Wi-Fi”。
3. 设备通过 Wi-Fi 直连或热点连接时，不支持组播模式的镜像。</translation>
    </message>
    <message>
        <source>Abnormal</source>
        <translation>异常</translation>
    </message>
    <message>
        <source>Diagnostics Completed</source>
        <translation>诊断完成</translation>
    </message>
    <message>
        <source>Diagnostics canceled</source>
        <translation>诊断已取消</translation>
    </message>
    <message>
        <source>Undiagnosed</source>
        <translation>未诊断</translation>
    </message>
    <message>
        <source> , Undiagnosed(%1)</source>
        <translation>，未诊断(%1)</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The possible cause is that the network connected to the service does not support multicast, or the firewall of the computer has been enabled to block the Pontivar.</source>
        <translation>可能的原因是业务所连接的网络不支持组播，或电脑已启用防火墙拦截 Pontivar。</translation>
    </message>
    <message>
        <source>No abnormalities were diagnosed</source>
        <translation>未诊断出异常</translation>
    </message>
    <message>
        <source>It is recommended to use the recommended router.</source>
        <translation>建议使用推荐的路由器。</translation>
    </message>
    <message>
        <source>Diagnose anomalies</source>
        <translation>诊断出异常</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已启用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已禁用</translation>
    </message>
    <message>
        <source>Windows 10 or later</source>
        <translation>Windows 10 或更高版本</translation>
    </message>
</context>
<context>
    <name>CollectLogDialog</name>
    <message>
        <source>No report service is configured.</source>
        <translation>未配置问题上报服务。</translation>
    </message>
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
    <message>
        <source>Failed to save the logs. Check that the disk has free space.</source>
        <translation>日志保存失败，请检查磁盘是否有剩余空间。</translation>
    </message>
    <message>
        <source>The logs are saved in this package:</source>
        <translation>日志已保存在以下文件中：</translation>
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
    <message>
        <source>(Applicable to the Varnok Board B1 and B2 series)</source>
        <translation>（适用于 Varnok Board B1 和 B2 系列）</translation>
    </message>
    <message>
        <source>(Applicable to the Varnok Board B3 and T5 series)</source>
        <translation>（适用于 Varnok Board B3 和 T5 系列）</translation>
    </message>
    <message>
        <source>Personal Data Collection List</source>
        <translation>个人数据收集清单</translation>
    </message>
    <message>
        <source>Statement About Varnok Pontivar and Privacy</source>
        <translation>关于 Varnok Pontivar 与隐私的声明</translation>
    </message>
    <message>
        <source>I have read and agree to the Statement About Varnok Pontivar and Privacy.</source>
        <translation>我已阅读并同意《关于 Varnok Pontivar 与隐私的声明》。</translation>
    </message>
    <message>
        <source>Varnok Pontivar User Agreement</source>
        <translation>Varnok Pontivar 用户协议</translation>
    </message>
    <message>
        <source>I have read and agree to the Varnok Pontivar User Agreement.</source>
        <translation>我已阅读并同意《Varnok Pontivar 用户协议》。</translation>
    </message>
    <message>
        <source>Open Source License</source>
        <translation>开源软件声明</translation>
    </message>
    <message>
        <source>The address is not valid.</source>
        <translation>地址无效。</translation>
    </message>
    <message>
        <source>No download address is configured.</source>
        <translation>未配置下载地址。</translation>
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
        <source>Upgradedialog</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>A new version is detected. Download now? </source>
        <translation>检测到新版本，是否立即下载？</translation>
    </message>
    <message>
        <source>A new version is detected. Download now?</source>
        <translation>检测到新版本，是否立即下载？</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>UploadingLogsDialog</name>
    <message>
        <source>Enter your mobile number</source>
        <translation>请输入手机号码</translation>
    </message>
    <message>
        <source>Describe the problem you are encountering</source>
        <translation>请描述您遇到的问题</translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>Send Again in %1 s</source>
        <translation>%1 秒后重新发送</translation>
    </message>
    <message>
        <source>Verification code sent successfully</source>
        <translation>验证码发送成功</translation>
    </message>
</context>
<context>
    <name>uploadinglogsdialogClass</name>
    <message>
        <source>uploadinglogsdialog</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>&lt;font&gt;Please &lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;contact the online customer service&lt;/font&gt;&lt;/a&gt;&lt;font&gt; to report the problem you are encountering.&lt;/font&gt;</source>
        <translation>&lt;font&gt;请&lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;联系在线客服&lt;/font&gt;&lt;/a&gt;&lt;font&gt;反馈您遇到的问题。&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Problem Type</source>
        <translation>问题类型</translation>
    </message>
    <message>
        <source>  Select a type</source>
        <translation>  请选择类型</translation>
    </message>
    <message>
        <source>  Projection failed</source>
        <translation>  投屏失败</translation>
    </message>
    <message>
        <source>  Screen freeze during projection</source>
        <translation>  投屏过程中画面卡顿</translation>
    </message>
    <message>
        <source>  Projection disconnection</source>
        <translation>  投屏断开</translation>
    </message>
    <message>
        <source>  Other</source>
        <translation>  其他</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>问题描述</translation>
    </message>
    <message>
        <source>Describe the problem you are encountering</source>
        <translation>请描述您遇到的问题</translation>
    </message>
    <message>
        <source>&lt;font&gt;Contact Information&lt;/font&gt;&lt;font color = red &gt; *&lt;/font&gt;</source>
        <translation>&lt;font&gt;联系方式&lt;/font&gt;&lt;font color = red &gt; *&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Enter a valid mobile number.</source>
        <translation>请输入有效的手机号码。</translation>
    </message>
    <message>
        <source>&lt;font&gt;Verification Code&lt;/font&gt;&lt;font color=red &gt; *&lt;/font&gt;</source>
        <translation>&lt;font&gt;验证码&lt;/font&gt;&lt;font color=red &gt; *&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;Statement About Varnok Pontivar and Privacy&lt;/font&gt;&lt;/a&gt;</source>
        <translation>&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;关于 Varnok Pontivar 与隐私的声明&lt;/font&gt;&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>privacyStatementdialog</name>
    <message>
        <source>Dialog</source>
        <translation>Pontivar</translation>
    </message>
    <message>
        <source>Statement About Varnok Pontivar and Privacy</source>
        <translation>关于 Varnok Pontivar 与隐私的声明</translation>
    </message>
    <message>
        <source>Pontivar keeps its settings and logs on this computer. A problem report leaves the computer only when you upload it.</source>
        <translation>Pontivar 将设置和日志保存在本电脑上。只有在您上传时，问题报告才会离开本电脑。</translation>
    </message>
    <message>
        <source>I have read and agree to the Varnok Pontivar User Agreement.</source>
        <translation>我已阅读并同意《Varnok Pontivar 用户协议》。</translation>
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
    <name>HelpInterfaceDialogClass</name>
    <message>
        <source>HelpInterfaceDialog</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>How to project</source>
        <translation>如何投屏</translation>
    </message>
    <message>
        <source>FAQs</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>New Functions</source>
        <translation>新功能</translation>
    </message>
    <message>
        <source>What should I do if the &quot;Connection failed&quot; message is displayed?</source>
        <translation>提示“连接失败”怎么办？</translation>
    </message>
    <message>
        <source>How do I view the projection information on the endpoint?</source>
        <translation>如何查看终端上的投屏信息？</translation>
    </message>
    <message>
        <source>How do I configure my computer network when the endpoint is connected to a wired network?</source>
        <translation>终端连接有线网络时，如何配置电脑网络？</translation>
    </message>
    <message>
        <source>How do I project content using the endpoint&apos;s Wi-Fi hotspot?</source>
        <translation>如何使用终端的 Wi-Fi 热点投屏？</translation>
    </message>
    <message>
        <source>Does the Pontivar support projection across network segments?</source>
        <translation>Pontivar 是否支持跨网段投屏？</translation>
    </message>
    <message>
        <source>What should I do if message &quot;Connection failed or the endpoint rejected the connection request&quot; is displayed?</source>
        <translation>提示“连接失败或终端拒绝了连接请求”怎么办？</translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint after the projection code is entered?</source>
        <translation>输入投屏码后，终端什么时候会弹出窗口？</translation>
    </message>
    <message>
        <source>Why can&apos;t projection code suggestions be displayed?</source>
        <translation>为什么无法显示投屏码联想？</translation>
    </message>
    <message>
        <source>How do I change the projection type?</source>
        <translation>如何修改投屏类型？</translation>
    </message>
    <message>
        <source>How do I change the projection code to a string of letters?</source>
        <translation>如何将投屏码修改为字母串？</translation>
    </message>
    <message>
        <source>1. Connect the computer and endpoint to the same network</source>
        <translation>1. 将电脑和终端连接到同一网络</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Check the projection information of the endpoint&lt;/span&gt;&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;查看终端的投屏信息&lt;/span&gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>2.Enter the projection code</source>
        <translation>2.输入投屏码</translation>
    </message>
    <message>
        <source>3.Click Share</source>
        <translation>3.点击共享</translation>
    </message>
    <message>
        <source>FAQS</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>What should I do if the &quot;Connection failed&quot; message is 
displayed?</source>
        <translation>提示“连接失败”怎么办？</translation>
    </message>
    <message>
        <source>How do I configure my computer network when the 
endpoint is connected to a wired network?</source>
        <translation>终端连接有线网络时，如何配置
电脑网络？</translation>
    </message>
    <message>
        <source>How do I project content using the endpoint&apos;s Wi-Fi 
hotspot?</source>
        <translation>如何使用终端的 Wi-Fi 热点投屏？</translation>
    </message>
    <message>
        <source>Does the Pontivar support projection across network 
segments?</source>
        <translation>Pontivar 是否支持跨网段投屏？</translation>
    </message>
    <message>
        <source>What should I do if message &quot;Connection failed or the 
endpoint rejected the connection request&quot; is displayed?</source>
        <translation>提示“连接失败或终端拒绝了连接请求”
怎么办？</translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint after 
the projection code is entered?</source>
        <translation>输入投屏码后，终端什么时候会
弹出窗口？</translation>
    </message>
    <message>
        <source>How Does Third-Party Meeting Software Use DOVI?</source>
        <translation>第三方会议软件如何使用 DOVI？</translation>
    </message>
    <message>
        <source>How Do I Choose Either of the Two Screens for Projection?</source>
        <translation>如何选择两块屏幕中的一块投屏？</translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through
the ultrasonic wave?</source>
        <translation>为什么无法通过超声波发现
附近的终端？</translation>
    </message>
    <message>
        <source>How to handle DOVI driver exception?</source>
        <translation>DOVI 驱动异常如何处理？</translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control
malfunctioning or lagging?</source>
        <translation>为什么镜像控制的组播功能
异常或卡顿？</translation>
    </message>
    <message>
        <source>Perform the following steps to locate the fault:</source>
        <translation>请按以下步骤定位问题：</translation>
    </message>
    <message>
        <source>1. Connect the computer and endpoint to the same network: &lt;a href=&quot;2&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;View the projection information on the endpoint&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>1. 将电脑和终端连接到同一网络：&lt;a href=&quot;2&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;查看终端上的投屏信息&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>If the endpoint is connected to a wired network, &lt;a href=&quot;3&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;configure the computer network&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>如果终端连接的是有线网络，请&lt;a href=&quot;3&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;配置电脑网络&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>If the connection still fails, &lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;use the endpoint&apos;s Wi-Fi hotspot for projection&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>如果仍然连接失败，请&lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;使用终端的 Wi-Fi 热点投屏&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>2. Check the projection type.</source>
        <translation>2. 检查投屏类型。</translation>
    </message>
    <message>
        <source>Check whether Use Pontivar Client for Projection is displayed on the endpoint&apos;s home screen. If it is not displayed, &lt;a href=&quot;5&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;change the projection type as follows&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>检查终端主页是否显示“使用 Pontivar 客户端投屏”。如果没有显示，请&lt;a href=&quot;5&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;按以下方法修改投屏类型&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>3. Check the projection code format.</source>
        <translation>3. 检查投屏码格式。</translation>
    </message>
    <message>
        <source>Check whether the projection code on the endpoint&apos;s home screen is a string of eight letters. If it is not, &lt;a href=&quot;6&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;change it to a string of eight letters&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>检查终端主页上的投屏码是否为 8 位字母。如果不是，请&lt;a href=&quot;6&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;将其修改为 8 位字母&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>Note: For a large-scale LAN, contact IT personnel to check whether the port is enabled.</source>
        <translation>说明：大型局域网请联系 IT 人员确认端口是否开放。</translation>
    </message>
    <message>
        <source>Check the projection network and projection code on the home screen of the endpoint, or tap &quot;Projection&quot; to go to the projection guide page to view related information.</source>
        <translation>在终端主页查看投屏网络和投屏码，或点击“投屏”进入投屏引导页查看相关信息。</translation>
    </message>
    <message>
        <source>Note: The Varnok Board B1 series must be operated with a remote control or a touch panel.</source>
        <translation>说明：Varnok Board B1 系列需要使用遥控器或触控屏操作。</translation>
    </message>
    <message>
        <source>Perform any of the following methods:</source>
        <translation>可以采用以下任一方法：</translation>
    </message>
    <message>
        <source>1. When using a computer for projection, use a network cable to connect the computer to the network of the endpoint.</source>
        <translation>1. 使用电脑投屏时，用网线将电脑连接到终端所在的网络。</translation>
    </message>
    <message>
        <source>2. If a Wi-Fi network is on the same network as the wired network connected to the endpoint, connect your computer to the Wi-Fi network.</source>
        <translation>2. 如果有与终端有线网络同网的 Wi-Fi，请将电脑连接到该 Wi-Fi。</translation>
    </message>
    <message>
        <source>3. If no Wi-Fi is on the same network as the endpoint&apos;s wired network, disable &quot;Hotspot isolation&quot; or &quot;Wi-Fi hotspot isolation&quot; for the endpoint and connect a PC to the endpoint&apos;s hotspot.</source>
        <translation>3. 如果没有与终端有线网络同网的 Wi-Fi，请关闭终端的“热点隔离”或“Wi-Fi 热点隔离”，并将电脑连接到终端的热点。</translation>
    </message>
    <message>
        <source>(Not applicable to the Varnok Board T1 series)</source>
        <translation>（不适用于 Varnok Board T1 系列）</translation>
    </message>
    <message>
        <source>Varnok Board B1 and B2 series:</source>
        <translation>Varnok Board B1 和 B2 系列：</translation>
    </message>
    <message>
        <source>1. In the lower right corner of the endpoint&apos;s home screen, choose &quot;Settings &gt; Advanced &gt; Wi-Fi Hotspot&quot; to enable the Wi-Fi hotspot of the endpoint, set the hotspot name and password, and save the settings.</source>
        <translation>1. 在终端主页右下角选择“设置 &gt; 高级 &gt; Wi-Fi 热点”，开启终端的 Wi-Fi 热点，设置热点名称和密码并保存。</translation>
    </message>
    <message>
        <source>2. Log in to the endpoint&apos;s web interface, choose Application &gt; Wireless Projection, click the Parameter Configuration tab, and set Projection code policy to &quot;AP&quot;.</source>
        <translation>2. 登录终端的 Web 界面，选择“应用 &gt; 无线投屏”，点击“参数配置”页签，将“投屏码策略”设置为“AP”。</translation>
    </message>
    <message>
        <source>3. Connect the computer to be projected to the endpoint&apos;s Wi-Fi hotspot.</source>
        <translation>3. 将需要投屏的电脑连接到终端的 Wi-Fi 热点。</translation>
    </message>
    <message>
        <source>Note: It is recommended that you turn off the endpoint&apos;s Wi-Fi when using the endpoint&apos;s Wi-Fi hotspot</source>
        <translation>说明：使用终端的 Wi-Fi 热点时，建议关闭终端的 Wi-Fi</translation>
    </message>
    <message>
        <source>Varnok Board B3 and T5 series:</source>
        <translation>Varnok Board B3 和 T5 系列：</translation>
    </message>
    <message>
        <source>1. In the lower right corner of the endpoint&apos;s home screen, choose &quot;Settings &gt; Advanced &gt; Network Connection &gt; Wi-Fi Hotspot&quot; to enable the Wi-Fi hotspot of the endpoint, set the hotspot name and password, and save the settings.</source>
        <translation>1. 在终端主页右下角选择“设置 &gt; 高级 &gt; 网络连接 &gt; Wi-Fi 热点”，开启终端的 Wi-Fi 热点，设置热点名称和密码并保存。</translation>
    </message>
    <message>
        <source>2. On the home &quot;screen&quot; of the endpoint&apos;s, tap Projection to access the projection guide screen, choose Gear icon,choose &quot;Advanced &gt; Projection Network&quot;, and manually switch to &quot;Wi-Fi Hotspot&quot;.</source>
        <translation>2. 在终端主页点击“投屏”进入投屏引导页，点击齿轮图标，选择“高级 &gt; 投屏网络”，手动切换为“Wi-Fi 热点”。</translation>
    </message>
    <message>
        <source>Varnok Board T1 series with a connected touch panel:</source>
        <translation>连接触控屏的 Varnok Board T1 系列：</translation>
    </message>
    <message>
        <source>1. In the lower right corner of the Touch&apos;s home screen, choose Settings &gt; Advanced &gt; Wi-Fi and disable Wi-Fi for the endpoint.</source>
        <translation>1. 在触控屏主页右下角选择“设置 &gt; 高级 &gt; Wi-Fi”，关闭终端的 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. In the lower right corner of the Touch&apos;s home screen, choose Settings &gt; Advanced &gt; Wi-Fi Hotspot, enable the Wi-Fi hotspot, set the hotspot name and password, and save the settings.</source>
        <translation>2. 在触控屏主页右下角选择“设置 &gt; 高级 &gt; Wi-Fi 热点”，开启 Wi-Fi 热点，设置热点名称和密码并保存。</translation>
    </message>
    <message>
        <source>3. Log in to the endpoint&apos;s web interface, choose &quot;Application &gt; Wireless Projection &gt; Parameter Configuration&quot;, and set Projection network to &quot;Hotspot&quot;.</source>
        <translation>3. 登录终端的 Web 界面，选择“应用 &gt; 无线投屏 &gt; 参数配置”，将“投屏网络”设置为“热点”。</translation>
    </message>
    <message>
        <source>4. Connect a PC to the hotspot of the endpoint.</source>
        <translation>4. 将电脑连接到终端的热点。</translation>
    </message>
    <message>
        <source>Note: The Varnok Board T1 series must be used with a controller or a touch panel.</source>
        <translation>说明：Varnok Board T1 系列需要配合控制器或触控屏使用。</translation>
    </message>
    <message>
        <source>1. From client version V7.06 on, the Wi-Fi P2P function projects across network segments.</source>
        <translation>1. 从 V7.06 版本的客户端起，Wi-Fi P2P 功能支持跨网段投屏。</translation>
    </message>
    <message>
        <source>2. System requirements: Windows 10.0.10240.0 or later</source>
        <translation>2. 系统要求：Windows 10.0.10240.0 及以上</translation>
    </message>
    <message>
        <source>3. How to project: Ensure Wi-Fi is enabled on the endpoint and computer. Enter the projection code. Then Pontivar will automatically display projection code suggestions. Tap the corresponding projection code to start projection.</source>
        <translation>3. 投屏方法：确保终端和电脑都已开启 Wi-Fi，输入投屏码后 Pontivar 会自动显示投屏码联想，点击对应的投屏码即可开始投屏。</translation>
    </message>
    <message>
        <source>1. &lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Check the projection information on the endpoint&lt;/span&gt;&lt;/a&gt; and confirm the entered projection code.&lt;br/&gt;</source>
        <translation>1. &lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;查看终端上的投屏信息&lt;/span&gt;&lt;/a&gt;，确认输入的投屏码是否正确。&lt;br/&gt;</translation>
    </message>
    <message>
        <source>2. Perform authorization on the endpoint:</source>
        <translation>2. 在终端上进行授权：</translation>
    </message>
    <message>
        <source>After you enter the projection code on the Pontivar, a pop-up window may appear on the endpoint, prompting you to authorize the connection. For details, see &lt;a href=&quot;8&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;&amp;quot;When will a pop-up window appear on the endpoint after the projection code is entered?&amp;quot;&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>在 Pontivar 上输入投屏码后，终端上可能会弹出窗口，提示您授权此次连接。详见&lt;a href=&quot;8&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;&amp;quot;输入投屏码后，终端什么时候会弹出窗口？&amp;quot;&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>Not authorizing the connection may be the cause of this connection issue. In this case, re-initiate a projection connection and authorize the connection on the endpoint.</source>
        <translation>未授权连接可能导致此问题。此时请重新发起投屏连接，并在终端上授权。</translation>
    </message>
    <message>
        <source>3. Connect the computer and endpoint to the same network, and enter the projection code to start projection.</source>
        <translation>3. 将电脑和终端连接到同一网络，输入投屏码开始投屏。</translation>
    </message>
    <message>
        <source>1. The Varnok Board B3 and T5 series support connection across networks: the computer need not be on the endpoint&apos;s network, but the endpoint asks the user to authorize the computer.</source>
        <translation>1. Varnok Board B3 和 T5 系列支持跨网络连接：电脑无需与终端在同一网络，但终端会请求用户为该电脑授权。</translation>
    </message>
    <message>
        <source>2. This pop-up window depends on the PC policy. Generally, a pop-up window is displayed during the first connection. Certain brands of PCs also require authorization via a pop-up window for non-first time connections.</source>
        <translation>2. 是否弹窗取决于电脑的策略。通常首次连接时会弹窗，部分品牌的电脑在非首次连接时也需要弹窗授权。</translation>
    </message>
    <message>
        <source>1. Ensure that Wi-Fi is enabled on both your computer and endpoint.</source>
        <translation>1. 确保电脑和终端都已开启 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. Ensure that the endpoint is of the Varnok Board B3 or T5 series.</source>
        <translation>2. 确保终端为 Varnok Board B3 或 T5 系列。</translation>
    </message>
    <message>
        <source>3. macOS do not support projection code suggestions.</source>
        <translation>3. macOS 不支持投屏码联想。</translation>
    </message>
    <message>
        <source>4. If the endpoint projection code is refreshed, projection code suggestions may fail to be displayed. In this case, enter the projection code manually.</source>
        <translation>4. 如果终端投屏码已刷新，可能无法显示投屏码联想，此时请手动输入投屏码。</translation>
    </message>
    <message>
        <source>Installation requirements: Install the Pontivar software as an administrator and select &quot;Install DOVI driver&quot; during the installation.</source>
        <translation>安装要求：以管理员身份安装 Pontivar 软件，并在安装时勾选“安装 DOVI 驱动”。</translation>
    </message>
    <message>
        <source>Supported endpoints: Varnok Board B3 and T5 series, Varnok Board T1 series with a touch panel, Varnok Room R2.</source>
        <translation>支持的终端：Varnok Board B3 和 T5 系列、连接触控屏的 Varnok Board T1 系列、Varnok Room R2。</translation>
    </message>
    <message>
        <source>Required OS: 64-bit Windows 10 and Windows 11.</source>
        <translation>操作系统要求：64 位 Windows 10 和 Windows 11。</translation>
    </message>
    <message>
        <source>Client version: V7.06 or later.</source>
        <translation>客户端版本：V7.06 及以上。</translation>
    </message>
    <message>
        <source>Procedure:</source>
        <translation>操作步骤：</translation>
    </message>
    <message>
        <source>1. Log in to the web interface and choose &lt;span style=&quot; font-weight:600;&quot;&gt;Application &amp;gt; Multi-Device Collaboration&lt;/span&gt; to enable the function.</source>
        <translation>1. 登录 Web 界面，选择&lt;span style=&quot; font-weight:600;&quot;&gt;应用 &amp;gt; 多设备协同&lt;/span&gt;开启该功能。</translation>
    </message>
    <message>
        <source>(On the Varnok Board B3 and T5 series, the function can also be enabled on the home screen under Settings &gt; Smart Functions &gt; Multi-Device Collaboration.)</source>
        <translation>（在 Varnok Board B3 和 T5 系列上，也可以在主页的“设置 &gt; 智能功能 &gt; 多设备协同”中开启该功能。）</translation>
    </message>
    <message>
        <source>2. On the Pontivar Windows client, enter the projection code in the upper right corner of the endpoint to connect the Pontivar client to the endpoint.</source>
        <translation>2. 在 Pontivar Windows 客户端上输入终端右上角的投屏码，将 Pontivar 客户端连接到终端。</translation>
    </message>
    <message>
        <source>3. After the connection is successful, use the third-party conferencing software to hold a conference. Set the speaker, microphone, and camera of the third-party conferencing software to the &quot;speaker (NuviSpeakerphone(App))&quot;, &quot;microphone (NuviSpeakerphone(App))&quot;, and &quot;camera (NuviCamera(App))&quot;, respectively.</source>
        <translation>3. 连接成功后，使用第三方会议软件召开会议，将第三方会议软件的扬声器、麦克风和摄像头分别设置为“扬声器 (NuviSpeakerphone(App))”、“麦克风 (NuviSpeakerphone(App))”和“摄像头 (NuviCamera(App))”。</translation>
    </message>
    <message>
        <source>1. Open a browser on the endpoint, enter &lt;span style=&quot; font-weight:600;&quot;&gt;127.0.0.1&lt;/span&gt; in the address box, and log in to the web interface.</source>
        <translation>1. 在终端上打开浏览器，在地址栏输入&lt;span style=&quot; font-weight:600;&quot;&gt;127.0.0.1&lt;/span&gt;，登录 Web 界面。</translation>
    </message>
    <message>
        <source>2. Choose &quot;Application &gt; Wireless Projection &gt; Parameter Configuration&quot;, and set Type to &quot;Pontivar&quot;.</source>
        <translation>2. 选择“应用 &gt; 无线投屏 &gt; 参数配置”，将“类型”设置为“Pontivar”。</translation>
    </message>
    <message>
        <source>1. Open a browser on the large screen, enter &lt;span style=&quot; font-weight:600;&quot;&gt;127.0.0.1&lt;/span&gt; in the address box, and log in to the web interface.</source>
        <translation>1. 在大屏上打开浏览器，在地址栏输入&lt;span style=&quot; font-weight:600;&quot;&gt;127.0.0.1&lt;/span&gt;，登录 Web 界面。</translation>
    </message>
    <message>
        <source>2. Choose &quot;Application &gt; Wireless Projection &gt; Parameter Configuration&quot;, and set &quot;Projection code format&quot; to &quot;8 letters&quot;.</source>
        <translation>2. 选择“应用 &gt; 无线投屏 &gt; 参数配置”，将“投屏码格式”设置为“8 位字母”。</translation>
    </message>
    <message>
        <source>1. Please confirm whether the computer is remotely controlled. If the remote function is used, DOVI cannot be used. You can use it normally only after stopping the remote function.</source>
        <translation>1. 请确认电脑是否正在被远程控制。使用远程功能时无法使用 DOVI，停止远程功能后才能正常使用。</translation>
    </message>
    <message>
        <source>2. If the computer is not remotely controlled, please try to re-enable the relevant audio and video devices.</source>
        <translation>2. 如果电脑没有被远程控制，请尝试重新启用相关的音视频设备。</translation>
    </message>
    <message>
        <source>(1) Go to the Device Manager window on the computer.</source>
        <translation>(1) 打开电脑的“设备管理器”窗口。</translation>
    </message>
    <message>
        <source>(2) Under Sound, video and game controllers, right-click NuviSpeakerphone(App) and choose Disable device. In the displayed dialog box, click Yes. After the Device Manager is stable, right-click NuviSpeakerphone(App) and choose Enable device.</source>
        <translation>(2) 在“声音、视频和游戏控制器”下，右键单击 NuviSpeakerphone(App)，选择“禁用设备”，在弹出的对话框中点击“是”。待设备管理器稳定后，右键单击 NuviSpeakerphone(App)，选择“启用设备”。</translation>
    </message>
    <message>
        <source>(3) Under the Camera module, right-click NuviCamera(App) and choose Disable device. In the displayed dialog box, click Yes. After the Device Manager is stable, right-click NuviCamera(App) and choose Enable device.</source>
        <translation>(3) 在“照相机”下，右键单击 NuviCamera(App)，选择“禁用设备”，在弹出的对话框中点击“是”。待设备管理器稳定后，右键单击 NuviCamera(App)，选择“启用设备”。</translation>
    </message>
    <message>
        <source>(4) Restart the Pontivar and connect to the endpoint again.</source>
        <translation>(4) 重启 Pontivar 并重新连接终端。</translation>
    </message>
    <message>
        <source>1. When a computer is connected to two screens, select a screen next to &lt;span style=&quot; font-weight:900;&quot;&gt;Choose Screen&lt;/span&gt; and then click &lt;span style=&quot; font-weight:900;&quot;&gt;Save&lt;/span&gt;. Follow instructions to start projection.</source>
        <translation>1. 电脑连接两块屏幕时，在&lt;span style=&quot; font-weight:900;&quot;&gt;选择屏幕&lt;/span&gt;旁选择一块屏幕，然后点击&lt;span style=&quot; font-weight:900;&quot;&gt;保存&lt;/span&gt;，按提示开始投屏。</translation>
    </message>
    <message>
        <source>Note: For China-made computers equipped with Talpo chips, the Choose Screen configuration item is not displayed on the client settings page. In this case, go to step 2.</source>
        <translation>说明：搭载 Talpo 芯片的国产电脑，客户端设置页不显示“选择屏幕”配置项，此时请执行步骤 2。</translation>
    </message>
    <message>
        <source>2. If step 1 fails, perform the following operations:</source>
        <translation>2. 如果步骤 1 无效，请执行以下操作：</translation>
    </message>
    <message>
        <source>Kylin OS: Go to the &lt;span style=&quot; font-weight:600;&quot;&gt;Settings&lt;/span&gt; page on the computer, click &lt;span style=&quot; font-weight:600;&quot;&gt;Display&lt;/span&gt;, click and hold the thumbnail of a monitor, and drag it to a specific place. The screen on the left will be projected.</source>
        <translation>麒麟系统：进入电脑的&lt;span style=&quot; font-weight:600;&quot;&gt;设置&lt;/span&gt;页面，点击&lt;span style=&quot; font-weight:600;&quot;&gt;显示器&lt;/span&gt;，按住显示器缩略图拖动到指定位置，左侧的屏幕将被投屏。</translation>
    </message>
    <message>
        <source>UOS: Go to the &lt;span style=&quot; font-weight:600;&quot;&gt;Control Center&lt;/span&gt; page on the computer, click &lt;span style=&quot; font-weight:600;&quot;&gt;Display&lt;/span&gt;, click and hold the thumbnail of a monitor, and drag it to a specific place. The screen on the left will be projected.</source>
        <translation>UOS：进入电脑的&lt;span style=&quot; font-weight:600;&quot;&gt;控制中心&lt;/span&gt;页面，点击&lt;span style=&quot; font-weight:600;&quot;&gt;显示&lt;/span&gt;，按住显示器缩略图拖动到指定位置，左侧的屏幕将被投屏。</translation>
    </message>
    <message>
        <source>Note: Ensure that the upper edges of the two screens are aligned. Otherwise, a black screen will be displayed on the endpoint.</source>
        <translation>说明：请确保两块屏幕的上边缘对齐，否则终端会显示黑屏。</translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through the ultrasonic wave?</source>
        <translation>为什么无法通过超声波发现附近的终端？</translation>
    </message>
    <message>
        <source>1. Enable &lt;span style=&quot; font-weight:600;&quot;&gt;Ultrasonic Discovery&lt;/span&gt; on both the endpoint and Pontivar client.</source>
        <translation>1. 在终端和 Pontivar 客户端上都开启&lt;span style=&quot; font-weight:600;&quot;&gt;超声波发现&lt;/span&gt;。</translation>
    </message>
    <message>
        <source>Endpoint: On the endpoint home screen, tap &lt;span style=&quot; font-weight:600;&quot;&gt;Projection&lt;/span&gt;. On the projection guide screen, tap the gear icon in the upper right corner and choose &lt;span style=&quot; font-weight:600;&quot;&gt;Advanced &amp;gt; Ultrasonic Discovery&lt;/span&gt;.</source>
        <translation>终端：在终端主页点击&lt;span style=&quot; font-weight:600;&quot;&gt;投屏&lt;/span&gt;，在投屏引导页点击右上角的齿轮图标，选择&lt;span style=&quot; font-weight:600;&quot;&gt;高级 &amp;gt; 超声波发现&lt;/span&gt;。</translation>
    </message>
    <message>
        <source>Client: Tap &lt;span style=&quot; font-weight:600;&quot;&gt;More&lt;/span&gt; in the upper left corner of the client and choose &lt;span style=&quot; font-weight:600;&quot;&gt;Setting &amp;gt; Ultrasonic Discovery&lt;/span&gt;. (Desktop computers do not support Ultrasonic Discovery)</source>
        <translation>客户端：点击客户端左上角的&lt;span style=&quot; font-weight:600;&quot;&gt;更多&lt;/span&gt;，选择&lt;span style=&quot; font-weight:600;&quot;&gt;设置 &amp;gt; 超声波发现&lt;/span&gt;。（台式电脑不支持超声波发现）</translation>
    </message>
    <message>
        <source>2. Ensure that the speaker of the endpoint is unmuted. </source>
        <translation>2. 确保终端的扬声器未静音。</translation>
    </message>
    <message>
        <source>3. Ensure that the microphone of the Pontivar client can pick up sound properly and the sampling rate is set to 48 kHz. </source>
        <translation>3. 确保 Pontivar 客户端的麦克风能正常拾音，且采样率设置为 48 kHz。</translation>
    </message>
    <message>
        <source>4. If multiple endpoints enable ultrasonic discovery at the same time, the projection code may be updated unstably. It is recommended that only one endpoint enable ultrasonic discovery in a meeting room.</source>
        <translation>4. 如果多个终端同时开启超声波发现，投屏码可能更新不稳定。建议一个会议室只有一个终端开启超声波发现。</translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control malfunctioning or lagging?</source>
        <translation>为什么镜像控制的组播功能异常或卡顿？</translation>
    </message>
    <message>
        <source>Use the recommended routing device for mirror &amp; control in the multicast mode on the large screen. If an unrecommended routing device is used, exceptions may occur during mirror &amp; control.</source>
        <translation>大屏使用组播模式进行镜像控制时，请使用推荐的路由设备。使用非推荐的路由设备时，镜像控制可能出现异常。</translation>
    </message>
    <message>
        <source>Recommended devices are as follows:</source>
        <translation>推荐设备如下：</translation>
    </message>
    <message>
        <source>Wireless access point: Varnok AP 6 or later</source>
        <translation>无线接入点：Varnok AP 6 及以上</translation>
    </message>
    <message>
        <source>Router: TP-LINK AC2600 or later</source>
        <translation>路由器：TP-LINK AC2600 及以上</translation>
    </message>
    <message>
        <source>Wi-Fi P2P</source>
        <translation>Wi-Fi P2P</translation>
    </message>
    <message>
        <source>DOVI</source>
        <translation>DOVI</translation>
    </message>
    <message>
        <source>Mirror &amp; Control</source>
        <translation>镜像控制</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>With DOVI, meeting software of other makers connects to an endpoint through the Pontivar Windows client and uses the endpoint&apos;s camera, microphone and speaker as virtual peripherals. DOVI is available only on the Varnok Board B3 and T5 series.</source>
        <translation>通过 DOVI，第三方会议软件可以经由 Pontivar Windows 客户端连接终端，将终端的摄像头、麦克风和扬声器作为虚拟外设使用。DOVI 仅适用于 Varnok Board B3 和 T5 系列。</translation>
    </message>
    <message>
        <source>For details, see &lt;span style=&quot; font-weight:600;&quot;&gt;FAQs&lt;/span&gt; &amp;gt; &lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;How Does Third-Party Meeting Software Use DOVI&lt;/span&gt;&lt;/a&gt;?</source>
        <translation>详见&lt;span style=&quot; font-weight:600;&quot;&gt;常见问题&lt;/span&gt; &amp;gt; &lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;第三方会议软件如何使用 DOVI&lt;/span&gt;&lt;/a&gt;？</translation>
    </message>
    <message>
        <source>With Wi-Fi P2P (also called Wi-Fi Direct), you can use the Pontivar client for projection by simply enabling Wi-Fi on both the endpoint and computer rather than setting both of them on the same LAN.</source>
        <translation>通过 Wi-Fi P2P（也称 Wi-Fi 直连），只需在终端和电脑上都开启 Wi-Fi，无需将两者置于同一局域网，即可使用 Pontivar 客户端投屏。</translation>
    </message>
    <message>
        <source>Required OS: Computer: 32-bit and 64-bit Windows 10 and Windows 11.</source>
        <translation>操作系统要求：电脑：32 位和 64 位 Windows 10 和 Windows 11。</translation>
    </message>
    <message>
        <source>Required client version: V7.06 or later.</source>
        <translation>客户端版本要求：V7.06 及以上。</translation>
    </message>
    <message>
        <source>1. Enable Wi-Fi on both the endpoint and computer.</source>
        <translation>1. 在终端和电脑上都开启 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. On your computer, enter the projection code displayed on the endpoint. When projection code suggestions are displayed under the text box, tap one suggested projection code to connect to the endpoint.</source>
        <translation>2. 在电脑上输入终端显示的投屏码，输入框下方显示投屏码联想时，点击其中一个投屏码即可连接终端。</translation>
    </message>
    <message>
        <source>Note: If no projection code suggestion is displayed, your device has been blocklisted or does not support this function. In this case, connect your computer to the same network as the endpoint and then start projection. For details, see &lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;How to project&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>说明：如果没有显示投屏码联想，说明您的设备已被列入黑名单或不支持该功能。此时请将电脑与终端连接到同一网络后再投屏。详见&lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;如何投屏&lt;/span&gt;&lt;/a&gt;。</translation>
    </message>
    <message>
        <source>3. After the connection is set up, you can start projection.</source>
        <translation>3. 连接建立后即可开始投屏。</translation>
    </message>
    <message>
        <source>After the Pontivar client is connected to the endpoint, tap &lt;span style=&quot; font-weight:600;&quot;&gt;Mirror &amp;amp; Control&lt;/span&gt;  on the client to view and annotate content on the endpoint, interact with the endpoint&apos;s screen, and control the microphone, camera, volume, and brightness of the endpoint using the client.</source>
        <translation>Pontivar 客户端连接终端后，在客户端点击&lt;span style=&quot; font-weight:600;&quot;&gt;镜像控制&lt;/span&gt;，即可查看和批注终端上的内容、与终端屏幕互动，并通过客户端控制终端的麦克风、摄像头、音量和亮度。</translation>
    </message>
    <message>
        <source>Note: The mirror &amp; control function is not supported by all endpoint models. If an endpoint does not support this function, the Mirror &amp; Control button will not be displayed after the client successfully connects.</source>
        <translation>说明：并非所有终端型号都支持镜像控制。如果终端不支持该功能，客户端连接成功后不会显示“镜像控制”按钮。</translation>
    </message>
    <message>
        <source>Required OS: 32-bit and 64-bit versions of Windows 10 and 11, macOS 10.15 or later</source>
        <translation>操作系统要求：32 位和 64 位 Windows 10 和 11，macOS 10.15 及以上</translation>
    </message>
    <message>
        <source>1. Connect the Pontivar client to the endpoint.</source>
        <translation>1. 将 Pontivar 客户端连接到终端。</translation>
    </message>
    <message>
        <source>2. Tap &lt;span style=&quot; font-weight:600;&quot;&gt;Mirror &amp;amp; Control&lt;/span&gt; on the client to mirror content from the endpoint to the client.</source>
        <translation>2. 在客户端点击&lt;span style=&quot; font-weight:600;&quot;&gt;镜像控制&lt;/span&gt;，将终端的内容镜像到客户端。</translation>
    </message>
    <message>
        <source>3. Use the mirrored screen to perform simple control operations on the endpoint, such as go back, make annotations, and enable/disable touch control. On the &lt;span style=&quot; font-weight:600;&quot;&gt;More&lt;/span&gt; screen, you can enable or disable the microphone and camera, and adjust the volume and brightness. If the endpoint is being used in a meeting, you can &lt;span style=&quot; font-weight:600;&quot;&gt;leave it&lt;/span&gt;. If the endpoint is connected to another screen, you can switch between the primary and secondary screens.</source>
        <translation>3. 在镜像画面上可以对终端进行简单的控制操作，如返回、批注、开启或关闭触控。在&lt;span style=&quot; font-weight:600;&quot;&gt;更多&lt;/span&gt;界面可以开关麦克风和摄像头、调节音量和亮度。终端正在会议中时可以&lt;span style=&quot; font-weight:600;&quot;&gt;离开会议&lt;/span&gt;。终端连接了其他屏幕时，可以在主屏和副屏之间切换。</translation>
    </message>
    <message>
        <source>4. Tap the exit icon or close the &lt;span style=&quot; font-weight:600;&quot;&gt;Mirror &amp;amp; Control&lt;/span&gt; screen to exit the control of the endpoint.</source>
        <translation>4. 点击退出图标或关闭&lt;span style=&quot; font-weight:600;&quot;&gt;镜像控制&lt;/span&gt;界面，即可退出对终端的控制。</translation>
    </message>
    <message>
        <source>The Pontivar client can discover nearby endpoints through the ultrasonic wave, implementing projection without the need to enter the projection code.</source>
        <translation>Pontivar 客户端可以通过超声波发现附近的终端，无需输入投屏码即可投屏。</translation>
    </message>
    <message>
        <source>Note: Ultrasonic Discovery is used only to search for nearby endpoints. Configure the projection network based on the projection mode.</source>
        <translation>说明：超声波发现仅用于搜索附近的终端，请根据投屏方式配置投屏网络。</translation>
    </message>
    <message>
        <source> 2. Configure the projection network based on the projection mode.</source>
        <translation> 2. 根据投屏方式配置投屏网络。</translation>
    </message>
    <message>
        <source>3. Open the Pontivar client. If &quot;Nearby endpoints found&quot; is displayed on the page, tap the projection code below to start projection.</source>
        <translation>3. 打开 Pontivar 客户端，页面显示“发现附近的终端”时，点击下方的投屏码即可开始投屏。</translation>
    </message>
</context>
<context>
    <name>QHelpDialog</name>
    <message>
        <source>QHelpDialog</source>
        <translation>提示</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
</context>
</TS>
