// What the two configuration-server targets share: the roots in the
// scratch folder, a default file with one item of each kind the checks
// know, and a fresh manager per input built from it without any database
// connection (the writes of an input are queued for the update task, which
// does not run here, and go with the manager).
#ifndef NUVI_CONFIG_SERVER_FUZZ_H
#define NUVI_CONFIG_SERVER_FUZZ_H

#include <memory>
#include <string>

#include "config_mgr.h"
#include "config_xml.h"
#include "fuzz_common.h"
#include "om_config_server_common.h"
#include "om_cust_util.h"

namespace nuvi::fuzz {

// The shipped default file's kinds of items and a few more range forms.
inline const char kConfigDefault[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="UI.Language" access="RW" range="[0,2]" group="ui"><val>0</val></cfg>
  <cfg name="UI.THEME" range="[[light,dark]]" notify="Audio|Video" group="ui"><val>light</val></cfg>
  <cfg name="DEVM.WIFI.AP.SSID" access="RW" range="{1,32}" group="devm"><val>Pontivar</val></cfg>
  <cfg name="DEVM.WIFI.AP.PASSWORD" access="RW" encrypted="true" exportable="false" range="{0,64}" group="devm"><val></val></cfg>
  <cfg name="DEVM.WIFI.AP.ENABLE" access="RW" range="[0,1]" group="devm"><val>0</val></cfg>
  <cfg name="DEVM.NET.PORT.BLOCKLIST" access="RW" count="2" range="{0,1023}" group="devm"><val id="0"></val><val id="1"></val></cfg>
  <cfg name="WEB.COMPATIBLE.LOGINSESSIONID" access="RW" range="[0,1]" group="web"><val>0</val></cfg>
  <cfg name="AUDIO.PARA" count="4" range="[0,100]" notify="Audio"><val>1</val></cfg>
  <cfg name="AUDIO.LEVEL" range="[4,6)"><val>4</val></cfg>
  <cfg name="AUDIO.GAIN" range="(-10,10]"><val>0</val></cfg>
  <cfg name="AUDIO.RO" access="ro"><val>x</val></cfg>
  <cfg name="VIDEO.MODE" count="3" group="display"><val>a</val><val>b</val><val>c</val></cfg>
  <cfg name="NET.IP" reserved="true" range="ipv4"><val>10.0.0.1</val></cfg>
  <cfg name="NET.IP6" range="ipv4oripv6orempty"><val></val></cfg>
  <cfg name="SYS.YEAR" range="year"><val>2024</val></cfg>
  <cfg name="SEC.TOKEN" encrypted="true"><val>c1pher</val></cfg>
  <cfg name="WEB.HIDDEN" exportable="false"><val>h</val></cfg>
</ConfigTable>
)xml";

// Sets the roots and writes the default and capability files, once.
inline void ConfigServerSetUp()
{
    QuietStdout();
    const std::string cfg = ScratchDir("cfg");
    (void)ScratchDir("cfg/om");
    const std::string store = ScratchDir("store");
    if (NuviOmCustUtilSetCfgPath(cfg.c_str(), (u32)cfg.size()) != 0 ||
        NuviOmCustUtilSetStoragePath(store.c_str(), (u32)store.size()) != 0) {
        __builtin_trap();
    }
    const std::string def = cfg + "/om/config_default.xml";
    const std::string cap = cfg + "/om/config_capability.xml";
    static const char kCapability[] = "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
    if (!WriteScratchFile(def, kConfigDefault, sizeof(kConfigDefault) - 1) ||
        !WriteScratchFile(cap, kCapability, sizeof(kCapability) - 1) || NuviOmConfigInitCapability() != 0 ||
        !NuviOmConfigGetIsUseDb()) {
        __builtin_trap();
    }
    // The export leaves a copy in the working directory: let that be the scratch folder.
    if (chdir(ScratchDir("work").c_str()) != 0) {
        __builtin_trap();
    }
}

// A manager with the default file's items, made the process's manager for
// the handlers and the special-key helpers; freed (and unmade) on reset.
struct ScopedConfigMgr {
    ScopedConfigMgr()
    {
        mgr.reset(new nuvi_config_mgr());
        mgr->m_xml = CConfigXml::GetInstance();
        mgr->InitPath();
        mgr->InitModule();
        if (mgr->m_xml == nullptr || mgr->LoadDefaultFile() != CONFIG_OK) {
            __builtin_trap();
        }
        nuvi_config_mgr::SetInstance(mgr.get());
        g_pMgr = mgr.get();
    }
    ~ScopedConfigMgr()
    {
        g_pMgr = nullptr;
        nuvi_config_mgr::SetInstance(nullptr);
    }
    std::unique_ptr<nuvi_config_mgr> mgr;
};

}  // namespace nuvi::fuzz

#endif  // NUVI_CONFIG_SERVER_FUZZ_H
