/*
 * The diagnosis facts collector and the system probes of the basic
 * diagnosis.
 */
#include "check_device_info.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "om_devm_client.h"
#include "om_inspect_client.h"

namespace {

constexpr char kClientName[] = "PontivarUI";
constexpr char kAbnormal[] = "Abnormal";
// Upper bound on how long a waiting askItem sleeps between looks at the thread's interruption
// flag, since an interruption request does not wake the condition variable.
constexpr int kStopPollMs = 50;

// A record text field up to its NUL, never past the field.
std::string FieldText(const char *field, size_t size)
{
    // A field filled to its last byte has no NUL, so the size bounds the scan: four bytes "abcd"
    // give a four-character string.
    return std::string(field, strnlen(field, size));
}

bool StopRequested()
{
    QThread *self = QThread::currentThread();
    return self != nullptr && self->isInterruptionRequested();
}

// Chip models whose first /proc/hardware line marks the domestic platform.
const char *const kChipModels[] = {"Kirin990", "Kirin9006C", "PANGU", "HUAWEI Kirin", "Phytium", "D2000", "FT-2000"};

bool IsChipPlatform()
{
    // Only the first line counts, at most 4096 bytes of it, compared without regard to case. A
    // file that cannot be opened means false, the same as an unlisted model.
    QFile file(QStringLiteral("/proc/hardware"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const QString first = QString::fromUtf8(file.readLine(4096)).trimmed();
    for (const char *model : kChipModels) {
        if (first.contains(QLatin1String(model), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// lshw's output cut into its device sections ("*-").
QStringList LshwSections()
{
    // The first piece is whatever stands before the first marker. When lshw gives no output the
    // result is one empty section, which matches none of the patterns used here.
    const QString text = ExecuteShellCmd(QStringLiteral("lshw")).join(QLatin1Char('\n'));
    qInfo() << "outputLspci.length(): " << text.length();
    return text.split(QStringLiteral("*-"), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

// Writes matching lines to the log only; nothing from lspci enters the lists the callers return.
void LogLspciLines(const QStringList &markers)
{
    const QStringList lines = ExecuteShellCmd(QStringLiteral("lspci"));
    for (const QString &line : lines) {
        for (const QString &marker : markers) {
            if (line.contains(marker)) {
                qInfo() << "lspci: " << line;
                // A line that holds several markers is logged once.
                break;
            }
        }
    }
}

}  // namespace

// The object is never deleted, because the static callback registered in the constructor comes
// back here for as long as the process runs.
CheckDeviceInfo *CheckDeviceInfo::GetInstance()
{
    // Made once, also when two workers ask at the same moment.
    static CheckDeviceInfo *instance = new CheckDeviceInfo();
    return instance;
}

// Registers the callback before any member can send a request, so no answer can precede it. A
// failing init is only logged; the requests made later report their own errors.
CheckDeviceInfo::CheckDeviceInfo()
{
    const u32 ret = NuviOmInspectClientInit(kClientName);
    qInfo() << "NuviOmInspectClientInit ret =" << ret;
    NuviOmInspectNotifyCallback(&CheckDeviceInfo::InspectModuleCallBack);
    qInfo() << "CheckDeviceInfo Init.";
}

void CheckDeviceInfo::InspectModuleCallBack(uint32_t msgId, uint32_t, uint32_t, void *data)
{
    if (msgId != 0 || data == nullptr) {
        return;
    }
    const auto *result = static_cast<const tagNuviOmInspectionResult *>(data);
    const std::string state = FieldText(result->state, sizeof(result->state));
    // A running state is only progress. Passing it on would end the wait in askItem with an
    // unfinished text; every other state counts as the final answer.
    if (state == INSPECT_STATE_TEXT_RUNNING) {
        return;
    }
    const std::string name = FieldText(result->name, sizeof(result->name));
    const std::string text = FieldText(result->text, sizeof(result->text));
    qDebug() << "InspectModuleCallBack msgid =" << msgId;
    qDebug() << "InspectModuleCallBack name =" << name.c_str() << ",result =" << state.c_str()
             << ",data=" << text.c_str();
    GetInstance()->takeAnswer(name, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

// Called from the inspection callback; hands the text to a caller blocked in askItem through
// m_answers, under m_lock.
void CheckDeviceInfo::takeAnswer(const std::string &item, const QString &text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // An answer that comes after its caller gave up also ends here, so it cannot be mistaken for
    // the reply to a later request of the same item.
    if (std::find(m_waiting.begin(), m_waiting.end(), item) == m_waiting.end()) {
        return;  // nobody asked for it (another module's request)
    }
    m_answers.emplace_back(item, text);
    // Several callers may wait for different items on the one condition variable, so all are woken
    // and each looks for its own name.
    m_cond.notify_all();
}

// Turns the asynchronous request into a blocking call. Returns 0 with the answer set, the
// request's own nonzero code when it is refused, or -1 on timeout or interruption; the answer is
// left untouched unless 0 is returned.
int CheckDeviceInfo::askItem(const char *item, QString *answer)
{
    const std::string name(item);
    // The item goes into the JSON text unescaped, so it must hold no quotes or backslashes.
    const std::string body = std::string("{ \"name\":\"") + name + "\"}";
    tagNuviOmInspectionRequestMsg request{};
    // The request is zeroed above and one byte is held back, so the copied name always ends in a
    // NUL.
    strncpy(request.name, item, sizeof(request.name) - 1);
    request.data = body.c_str();
    // For an item "abc" the body is 15 characters long and the length sent is 16.
    request.len = static_cast<u32>(body.size() + 1);  // with its NUL

    std::unique_lock<std::mutex> hold(m_lock);
    // The name is entered before the request goes out; otherwise a quick answer would find nobody
    // waiting and takeAnswer would drop it.
    m_waiting.push_back(name);
    // Must run with m_lock held, once on each way out. Two callers may wait for the same item, so
    // one entry is removed per call, and leftover answers are cleared only when the last of them
    // leaves.
    auto leave = [this, &name]() {
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), name));
        if (std::find(m_waiting.begin(), m_waiting.end(), name) == m_waiting.end()) {
            m_answers.erase(std::remove_if(m_answers.begin(), m_answers.end(),
                                           [&name](const std::pair<std::string, QString> &a) { return a.first == name; }),
                            m_answers.end());
        }
    };
    // The lock is released around the request because takeAnswer takes the same non-recursive
    // mutex; a callback arriving from within the call would otherwise deadlock.
    hold.unlock();
    const u32 ret = NuviOmInspectASyncRequest(&request);
    hold.lock();
    if (ret != 0) {
        leave();
        return static_cast<int>(ret);
    }
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CHECK_INSPECT_WAIT_MS);
    for (;;) {
        // Answers are looked up before the stop and deadline checks, so one that arrived during
        // the last sleep is still taken. The loop also absorbs spurious wakeups.
        auto found = std::find_if(m_answers.begin(), m_answers.end(),
                                  [&name](const std::pair<std::string, QString> &a) { return a.first == name; });
        if (found != m_answers.end()) {
            *answer = found->second;
            m_answers.erase(found);
            leave();
            return 0;
        }
        if (StopRequested() || std::chrono::steady_clock::now() >= deadline) {
            qWarning() << "no answer of" << item;
            leave();
            return -1;
        }
        m_cond.wait_for(hold, std::chrono::milliseconds(kStopPollMs));
    }
}

// Any failure of the request becomes the fixed word "Abnormal"; an empty but successful answer is
// returned as it is.
QString CheckDeviceInfo::GetMicrophonePickUp()
{
    QString answer;
    const int ret = askItem(CHECK_ITEM_ULTRASOUND, &answer);
    if (ret != 0) {
        qInfo() << "GetMicrophonePickUp error ret=" << ret;
        return QString::fromLatin1(kAbnormal);
    }
    qInfo() << "GetMicrophonePickUp microphonePickUpResult.data=" << answer;
    return answer;
}

// Returns either an empty list or exactly three texts, so callers can go by position once the list
// is not empty.
QStringList CheckDeviceInfo::GetMulticastCapability()
{
    QString answer;
    const int ret = askItem(CHECK_ITEM_MULTICAST, &answer);
    if (ret != 0) {
        qInfo() << "GetMulticastCapability error ret=" << ret;
        return QStringList();
    }
    qInfo() << "GetMulticastCapability requestMsg.data=" << answer;
    if (answer.isEmpty()) {
        qInfo() << "GetMulticastCapability result.isEmpty()!";
        return QStringList();
    }
    // Text that is not a JSON object parses to an empty object and takes the empty-list way out.
    const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (object.isEmpty()) {
        qInfo() << "GetMulticastCapability jsonObject.isEmpty()!";
        return QStringList();
    }
    // A key that is missing or not a string yields an empty text in its place: {"detectAbi":"1"}
    // gives "1", "", "".
    return QStringList{object.value(QStringLiteral("detectAbi")).toString(),
                       object.value(QStringLiteral("multicastAbi")).toString(),
                       object.value(QStringLiteral("networkAbi")).toString()};
}

QStringList CheckDeviceInfo::GetLocalIp()
{
    NuviDevmNetworkAdapterInfo adapter{};
    NuviDevmNetworkAdapterList list{&adapter, 0};
    if (NuviDevmGetNetworkAdapterInfo(&list) != 0) {
        return QStringList();
    }
    qInfo() << "GetLocalIp num =" << list.count;
    QStringList addresses;
    // There is room for one adapter record only, so a reported count of 3 still reads one, and a
    // count of 0 gives an empty list.
    const u32 filled = std::min<u32>(list.count, 1);
    for (u32 i = 0; i < filled; ++i) {
        const std::string ipv4 = FieldText(adapter.ipv4, sizeof(adapter.ipv4));
        if (!ipv4.empty()) {
            addresses << QString::fromStdString(ipv4);
        }
    }
    return addresses;
}

// Blocks the calling thread for up to timeoutMs. The result is the connect time such as "12ms", or
// an empty string if no connection was made.
QString CheckDeviceInfo::CheckTcpConnect(const QString &host, int port, int timeoutMs)
{
    QTcpSocket socket;
    // Connects directly, so that the time and the outcome belong to the host and not to an
    // application-wide proxy.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.abort();
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    QString elapsed;
    if (socket.waitForConnected(timeoutMs)) {
        // A connection made in under a millisecond reads "1ms" and not "0ms".
        elapsed = QString::number(std::max<qint64>(timer.elapsed(), 1)) + QStringLiteral("ms");
    }
    qInfo() << "App   end detecting......";
    socket.abort();
    return elapsed;
}

QString CheckDeviceInfo::GetOsVersion()
{
    const QString name = QSysInfo::prettyProductName();
    // m_osName shares m_lock with the answer lists; the name is fetched beforehand to keep the
    // lock short.
    std::lock_guard<std::mutex> hold(m_lock);
    m_osName = name;
    return name;
}

QString CheckDeviceInfo::GetClientVersion()
{
    return QStringLiteral("V7.06.1.51");
}

// Runs lshw and lspci anew on every call, so it blocks while those tools run.
std::vector<std::string> CheckDeviceInfo::GetNetworkCardInfo()
{
    std::vector<std::string> cards;
    for (const QString &entry : GetNetworkInfoInLinux()) {
        cards.push_back(entry.toUtf8().toStdString());
    }
    return cards;
}

QStringList CheckDeviceInfo::GetGraphicsCardInfo()
{
    return GetGraphicsCardinfoInLinux();
}

// A fixed reply, as is the driver status below; neither probes the system.
bool CheckDeviceInfo::IsSupportDOVI()
{
    return true;
}

int CheckDeviceInfo::GetDOVIDriverStatus()
{
    return 0;
}

// Runs one tool without arguments, blocking the caller, and returns its standard output as lines.
// The name also becomes the record's file name, so it must be a plain tool name. An empty list can
// mean a failed start or no output.
QStringList ExecuteShellCmd(const QString &cmd)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these two variables the system tool does not pick up libraries and plugins from
    // paths set for this program.
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    process.setProcessEnvironment(env);
    // The tool's name is the program; no shell reads it.
    process.start(cmd, QStringList(), QIODevice::ReadWrite);
    if (!process.waitForStarted(CHECK_TOOL_LIMIT_MS)) {
        qWarning() << "Failed to start process:" << process.errorString();
        return QStringList();
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "shell cmd " + cmd + " finished with error code: " << process.exitCode()
                   << " Error details: " << process.errorString();
        return QStringList();
    }
    // A tool that reads its standard input sees the end at once and does not wait for it.
    process.closeWriteChannel();
    QStringList lines;
    QByteArray pending;
    QElapsedTimer timer;
    timer.start();
    // Moves complete lines out of pending and keeps the rest: "ab\ncd" yields "ab" and leaves "cd"
    // for the next read. Cutting at the newline byte before decoding keeps a UTF-8 character split
    // between two reads whole.
    auto take = [&lines, &pending](bool last) {
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(end)).remove(QLatin1Char('\r'));
            pending.remove(0, end + 1);
        }
        if (last && !pending.isEmpty()) {
            lines << QString::fromUtf8(pending).remove(QLatin1Char('\r'));
            pending.clear();
        }
    };
    for (;;) {
        // The limit covers the whole reading phase, not each read, so a tool that keeps printing
        // is stopped too. What it printed until then is still returned and recorded.
        const qint64 left = CHECK_TOOL_LIMIT_MS - timer.elapsed();
        if (left <= 0) {
            qWarning() << "shell cmd " + cmd + " did not end in time";
            process.kill();
            process.waitForFinished(1000);
            break;
        }
        const bool more = process.waitForReadyRead(static_cast<int>(left));
        pending += process.readAllStandardOutput();
        take(false);
        // A false wait alone may be a timeout, so the loop ends here only when the process is gone
        // as well.
        if (!more && process.state() == QProcess::NotRunning) {
            break;
        }
    }
    // Collects output left in the buffer after the loop, then flushes a last line that has no
    // newline.
    pending += process.readAllStandardOutput();
    take(true);
    const QString path = QStringLiteral(CHECK_RECORD_DIR) + cmd + QStringLiteral(".txt");
    QFile record(path);
    if (record.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        record.write(lines.join(QLatin1Char('\n')).toUtf8());
    } else {
        // The record is a by-product; failing to write it does not affect the returned lines.
        qWarning() << "Failed to open file: " << path;
    }
    return lines;
}

QString getCapturedText(const QString &text, const QRegularExpression &expression)
{
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Makes one "vendor product name" entry per matching section, in the order of the sections. A
// section with none of the three adds nothing.
QStringList getLshwInfo(const QStringList &sections, const QRegularExpression &match,
                        const QRegularExpression &exclude)
{
    static const QRegularExpression vendorRe(QStringLiteral("vendor: ([^\\n]+)"));
    static const QRegularExpression productRe(QStringLiteral("product: ([^\\n]+)"));
    static const QRegularExpression nameRe(QStringLiteral("logical name: ([^\\n]+)"));
    QStringList entries;
    for (const QString &section : sections) {
        // An empty pattern would match every section, so it is taken to mean that nothing is
        // excluded.
        if (!exclude.pattern().isEmpty() && exclude.match(section).hasMatch()) {
            qInfo() << "hasMatch reNonMatch: " << exclude.pattern();
            continue;
        }
        const QRegularExpressionMatch found = match.match(section);
        if (!found.hasMatch()) {
            continue;
        }
        // The fields are searched only from the matched keyword up to the next asterisk, not in
        // text before the keyword.
        const QString block = found.captured(0);
        const QString vendor = getCapturedText(block, vendorRe);
        const QString product = getCapturedText(block, productRe);
        const QString logicalName = getCapturedText(block, nameRe);
        qInfo() << "vendor/product/logicalName" << vendor << product << logicalName;
        QStringList parts;
        // Missing parts are skipped without a gap: vendor "A", no product and name "eth0" give "A
        // eth0".
        for (const QString &part : {vendor, product, logicalName}) {
            if (!part.isEmpty()) {
                parts << part;
            }
        }
        if (!parts.isEmpty()) {
            entries << parts.join(QLatin1Char(' '));
        }
    }
    return entries;
}

QStringList GetNetworkInfoInLinux()
{
    // A section headed "network:1 DISABLED" is left out.
    const QStringList entries = getLshwInfo(LshwSections(), QRegularExpression(QStringLiteral("network([^\\*]+)")),
                                            QRegularExpression(QStringLiteral(".*network:[0-9] DISABLED.*")));
    LogLspciLines({QStringLiteral("Ethernet controller: "), QStringLiteral("Network controller: "),
                   QStringLiteral("Network interface: ")});
    return entries;
}

// Expects each vendor line before its type line: "GPU vendor: A" then "GPU type: B" gives "A B". A
// vendor without a following type gives no entry.
QStringList ParseGpuInfo(const QStringList &lines)
{
    static const QString vendorMark = QStringLiteral("GPU vendor: ");
    static const QString typeMark = QStringLiteral("GPU type: ");
    QStringList entries;
    QString vendor;
    for (const QString &line : lines) {
        int at = line.indexOf(vendorMark);
        if (at >= 0) {
            vendor = line.mid(at + vendorMark.size());
            continue;
        }
        at = line.indexOf(typeMark);
        if (at >= 0) {
            const QString entry = vendor + QLatin1Char(' ') + line.mid(at + typeMark.size());
            qInfo() << "gpuinfo: " << entry;
            entries << entry;
            // Cleared so that a later type line without a vendor of its own does not inherit this
            // one.
            vendor.clear();
        }
    }
    return entries;
}

QStringList GetGraphicsCardinfoInLinux()
{
    QStringList entries =
        getLshwInfo(LshwSections(), QRegularExpression(QStringLiteral("display([^\\*]+)")), QRegularExpression());
    // The platform check goes to the log only; the entries are the same either way.
    qInfo() << "chip platform:" << IsChipPlatform();
    // The gpuinfo entries follow those of lshw without removing duplicates, so a card known to
    // both tools can appear twice.
    entries << ParseGpuInfo(ExecuteShellCmd(QStringLiteral("gpuinfo")));
    LogLspciLines({QStringLiteral("VGA compatible controller: "), QStringLiteral("Display controller:")});
    return entries;
}
