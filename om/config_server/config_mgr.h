/*
 * nuvi_config_mgr: the configuration server's one manager. It owns the item
 * table built from the default file, reaches the store (CSQLOpt) and the XML
 * reader (CConfigXml), and carries every operation the message handlers
 * forward to it: start-up, reads and writes, watches, custom checkers,
 * import, reset, backup and export, and the flushes and repairs that keep
 * the working database, the master copy and the digest file consistent.
 *
 * Threads: item values and notify lists change only on the message task,
 * which holds m_itemLock while it changes them; any other thread (update
 * task, device-management events, inspection) reads items only through
 * SnapshotItems. The update task works on copies handed over under
 * m_queueLock. The store's own lock serialises every connection use.
 *
 * Lock order: the store's lock (CSQLOpt::Lock) first, then m_itemLock or
 * m_queueLock; m_itemLock and m_queueLock are never held together.
 */
#ifndef CONFIG_MGR_H
#define CONFIG_MGR_H

#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config_item.h"
#include "config_sql.h"
#include "config_xml.h"
#include "nuvi_om_config.h"
#include "os_thread.h"

/* Result codes of the manager. */
#define CONFIG_OK 0u
#define CONFIG_NO_BACKUP 7u          /* the user backup file does not exist */
#define CONFIG_INVALID_MODULE 8u     /* module not in the module table */
#define CONFIG_INVALID_KEY 9u
#define CONFIG_INVALID_VALUE 10u
#define CONFIG_READ_ONLY 11u
#define CONFIG_FILE_ERR 12u          /* a file cannot be written or deleted */
#define CONFIG_DB_PREPARED 13u       /* InitDB's normal result */
#define CONFIG_CHECKER_UNREACHABLE 13u /* a guarded key's checker could not be asked */
#define CONFIG_DB_OPEN_ERR 14u
#define CONFIG_TABLE_ERR 16u
#define CONFIG_DB_WRITE_ERR 17u
#define CONFIG_DB_COPY_ERR 18u
#define CONFIG_RESOLVE_ERR 18u       /* a key that should have resolved did not; group too long */
#define CONFIG_NOT_INIT 19u
/* Inside the server only: another connection held the working database for
 * the whole busy wait, so nothing was written; the write is tried again. */
#define CONFIG_DB_BUSY 20u

/* Start-up states. */
#define INIT_FROM_DB 0
#define INIT_UPGRADE_DEGRADE 1
#define INIT_FROM_DEFAULT 2

#define CONFIG_SERVER_PROC "omconfig"
#define CONFIG_MSG_TASK "MSG_TASK"
#define CONFIG_HB_TASK "OMCONFIG_HB"
#define CONFIG_UPDATE_TASK "UPDATE_TASK"
/* Error copies of rebuilt working databases kept per process run: counter 0..10. */
#define CONFIG_ERR_COPY_MAX 10u
#define CONFIG_ERR_COPY_PREFIX "config_err_"
#define CONFIG_FLUSH_ATTEMPTS 3
/* Writes that answer to a caller (start-up, reset, reboot) and the start-up's
 * open give a busy working database this many busy waits of the store before
 * they fail; the update task waits for as long as the other connection holds
 * the file. */
#define CONFIG_BUSY_ATTEMPTS 3
/* Between two busy waits the store's lock is free for this long. */
#define CONFIG_BUSY_PAUSE_MS 10u
#define CONFIG_SYNC_PAUSE_MS 100u
#define CONFIG_CHECK_MSG_ID 0x10019u
#define CONFIG_CHECK_TIMEOUT_MS 3000u
/* Diagnosis copy, below the data root ($NUVI_DATA_ROOT, default "/data"). */
#define CONFIG_DIAG_FILE "inspect/diag/log/config.xml"
/* Marker of the web session-mode switch, below the mount root ($NUVI_MNT_ROOT, default "/mnt"). */
#define CONFIG_WEB_SESSION_MARKER "reserved3/log/web_session_mode.txt"

#define CONFIG_KEY_AP_SSID "DEVM.WIFI.AP.SSID"
#define CONFIG_KEY_AP_PASSWORD "DEVM.WIFI.AP.PASSWORD"
#define CONFIG_KEY_AP_ENABLE "DEVM.WIFI.AP.ENABLE"
#define CONFIG_KEY_BLOCKLIST "DEVM.NET.PORT.BLOCKLIST"
#define CONFIG_KEY_WEB_SESSION "WEB.COMPATIBLE.LOGINSESSIONID"

typedef u32 CONFIG_RST;

using ConfigValueMap = std::map<std::string, std::string>;
/* Module name to (full key, new value) pairs in the order of the writes. */
using ConfigNotifyMap = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
/* Item name to (instance number, value); -1 for a one-value item. */
using ConfigInstMap = std::map<std::string, std::vector<std::pair<signed char, std::string>>>;
/* Copies of changed items, handed to the update task. */
using ConfigItemCopies = std::map<std::string, CConfigInfo>;

/* relative below the data root or the mount root. */
std::string ConfigDataRootPath(const char *relative);
std::string ConfigMntRootPath(const char *relative);

/* The pointer view of a map of copies, for the store's flush functions. */
ConfigItemMap ConfigItemPointers(ConfigItemCopies &copies);

/* Process-wide flag: cleared by InitDB when neither database file exists
 * (written at start-up only, before the tasks serve). */
extern bool g_configDbFound;

/* What a failed operation on the working database says about the file. */
enum class ConfigStoreFault {
    kBusy,    /* another connection holds it: wait and write again */
    kDamage,  /* corrupt, not a database, I/O error, or no connection: rebuild */
    kOther,   /* anything else (full disk, refused row): report, no rebuild */
};

class nuvi_config_mgr {
public:
    /* The process-wide manager; created and initialised on the first call. */
    static nuvi_config_mgr *GetInstance();
    /* Makes mgr the one GetInstance answers (hosts and tests that build their own). */
    static void SetInstance(nuvi_config_mgr *mgr);

    nuvi_config_mgr() = default;
    /* Frees the item table; the store and the reader are not owned. */
    ~nuvi_config_mgr();
    nuvi_config_mgr(const nuvi_config_mgr &) = delete;
    nuvi_config_mgr &operator=(const nuvi_config_mgr &) = delete;

    /* ---- start-up ---- */
    u32 Init();
    void InitPath();
    u32 LoadDefaultFile();
    u32 InitDB();
    bool InitMemory();
    int UpdateFromDB(bool check);
    u32 InitDBUpDeg();
    u32 UpdateFromNewValue();
    u32 UpdateCurFromfile(std::string path);

    /* ---- store operations on the working database ---- */
    u32 InitCurrentDB();
    int QueryFromDb(const char *name, char *value);
    int UpdateToDb(const char *name, const char *value);
    int InsertToDb(const char *name, const char *value);
    int DeleteItemFromDb(const char *name);
    int DeleteAllFromDb();
    int GetAllfromDB(std::map<std::string, std::string> &rows);
    int GetAllfromDB(bool which, std::string &text);
    int CloseDb();
    bool CheckDbVersion();

    /* ---- integrity, flush and repair ---- */
    std::string CalDbSha256(bool which);
    void CalAndSaveSha256(CONFIG_RST result);
    void DbSecurityVerify();
    u32 RestoreDatabase();
    u32 RestoreDatabaseAndFlush();
    u32 Flush2DB(ConfigItemMap items);
    void Memoryflush2DB();
    u32 Update2DB(ConfigItemMap items);
    u32 FlushAndCheckDb(ConfigItemMap items);
    u32 BackUpandFlush(ConfigItemMap items);
    void Flush2DBAndSaveVerifyInfo(ConfigItemMap items);
    void DevCtrlEventRebootHandler();
    /* Copies the working file over the master copy with the master connection
     * closed, then reopens it; true on success. */
    bool RefreshMasterCopy();
    /* Writes the digest of one database (the working one for false) as the
     * digest file, replaced whole; false, and the file unchanged, when the
     * digest cannot be made or written. */
    bool SaveDigest(bool which);
    /* Kind of the last failure on the working database; call under the store's lock. */
    ConfigStoreFault WorkingFault();
    /* Writes the items into the working database (rebuilding it first when it
     * is damaged) and then records its digest; the master copy is left as it
     * was. CONFIG_DB_BUSY when another connection held the file. */
    u32 WriteWorking(ConfigItemMap items);

    /* ---- reset, backup, export ---- */
    u32 Reset();
    u32 CopyDefault2Current(std::map<std::string, std::string> &changed, bool includeReserved);
    u32 BackUp();
    u32 Recoverable();
    u32 ExportFile(std::string &text);
    u32 SaveConfigFile();
    u32 ImportFileErr(std::string &key);

    /* ---- special keys ---- */
    bool InitCheckIp();
    bool InitCheckWebLoginSession();
    void InitChangeDefault();
    void GenerateRandom(std::string prefix, std::string &out);
    bool IsRestoreDefaultValue(std::string key, ConfigItemMap &items);
    bool IsNeedSpecialHandle(std::string key, std::string &value, ConfigItemMap &items);

    /* ---- object helpers ---- */
    void InitModule();
    std::set<std::string> GetKeys(std::string key);
    u32 ConfigAsynSendMsgtoThread(u32 msgId, u8 *data, u32 dataLen, u32 *words, u32 wordCount, const char *taskName);
    /* 16-byte name field + data, freed by the caller with free(); null on failure. */
    void *PackageData(std::string name, void *data, u32 len, u32 &outLen);
    int CalculateInvalidIndex(CinfoBrief brief, std::string key);

    /* ---- reads ---- */
    u32 GetValue(std::string key, std::string &value, bool wantDefault);
    u32 GetValue(std::vector<std::pair<std::string, std::string>> &pairs, bool wantDefault);
    u32 GetValue(std::string key, std::vector<std::string> &values, bool wantDefault);
    u32 GetValue(std::string prefix, ConfigInstMap &items, bool wantDefault);
    u32 GetEncrypted(std::string key, bool &encrypted);
    u32 CheckAttribute(std::string key, tagNuviOmConfigAttribute &attr);
    u32 Dkey2KeyIndex(std::string key, std::string &item, int &index);

    /* ---- checks and writes ---- */
    bool CheckItem(CinfoBrief brief);
    u32 CheckValue(CinfoBrief brief);
    u32 SingleCheckValue(std::string key, std::string value, CinfoBrief &brief);
    u32 InstanceCheckValue(std::map<std::string, std::string> items, std::vector<CinfoBrief> &valid, bool lenient);
    u32 SetValue(std::string key, std::string value, std::vector<std::string> &notifyModules);
    u32 SetValue(std::map<std::string, std::string> items, ConfigNotifyMap &notifications, bool lenient);
    void SetValue(CinfoBrief brief, ConfigNotifyMap &notifications);
    void ConfigSendMsgToThread();
    u32 Restore(ConfigNotifyMap &notifications);

    /* ---- watches, checkers, import ---- */
    u32 Watch(std::string key, std::string module);
    u32 Unwatch(std::string key, std::string module);
    u32 RegCustomChecker(const tagNuviOmConfigKey &key, const ConfigCheckerMsg &checker);
    u32 CustomCheck(const CinfoBrief &brief);
    u32 ImportFile(const char *text, ConfigNotifyMap &notifications);
    u32 CheckImportChange(std::map<std::string, std::string> changes, ConfigNotifyMap &notifications);

    /* ---- threads ---- */
    /* True on the message task: the thread that ran Init, which goes on to
     * serve every request (true on any thread of a manager that never ran Init). */
    bool OnMsgTask() const;
    /* Copies of every item, taken under the item lock. */
    ConfigItemCopies SnapshotItems();
    /* Every map of the update queue merged into one (the newest copy of an item
     * wins) and the queue emptied; false when it was empty. */
    bool PopUpdate(ConfigItemCopies &out);

    /* Set by Init (or by a host before it) and never changed afterwards. */
    CConfigXml *m_xml = nullptr;
    CSQLOpt *m_sql = nullptr;
    DBObj m_dbObj{};
    std::string m_defaultFilePath;
    /* Written by LoadDefaultFile at start-up, read-only once the tasks serve. */
    std::string m_fileVersion;
    /* Written by CheckDbVersion under the store's lock. */
    std::string m_dbVersion;
    /* The map and every item's flags: written at start-up only. Values: written
     * on the message task under m_itemLock; read there without it, and
     * elsewhere only through SnapshotItems (under m_itemLock). */
    ConfigItemMap m_items;
    /* Guarded by m_queueLock; written on the message task. */
    ConfigItemMap m_changedItems;
    /* Filled at start-up; read on the message task only. */
    std::set<std::string> m_modules;
    /* Written at start-up under m_itemLock; read on the message task only. */
    std::set<std::string> m_nonExportable;
    /* Start-up only (InitDB, InitMemory). */
    i32 m_initState = INIT_FROM_DB;
    /* Message task only. */
    std::map<std::string, ConfigCheckerMsg> m_checkers;
    /* Guarded by m_queueLock: filled by the message task, emptied by the update task. */
    std::queue<ConfigItemCopies> m_updateQueue;
    std::mutex m_queueLock;
    std::mutex m_itemLock;
    /* Written once after Init, before the tasks serve. */
    bool m_initialised = false;
    /* The thread that ran Init; written by Init only. */
    OsTaskOwner m_msgTask = OS_TASK_OWNER_INIT;
};

/* ---- handlers' view of the manager (forwarding functions) ---- */
/* Set once by the message task before any task serves; read by every task. */
extern nuvi_config_mgr *g_pMgr;

#endif /* CONFIG_MGR_H */
