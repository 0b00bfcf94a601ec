/*
 * Share settings inner controller: six settings that the graphical program
 * and the media platform share, kept as text values under fixed keys in the
 * configuration service. The settings store of the graphical program is the
 * only caller.
 */
#ifndef PONTIVAR_INNER_CONTROLLER_H
#define PONTIVAR_INNER_CONTROLLER_H

#include <string>
#include <unordered_map>

#include "nuvi_base.h"

enum ShareConfigId {
    SHARE_CONFIG_LANGUAGE = 0,
    SHARE_CONFIG_CLOSE_BUTTON = 1,
    SHARE_CONFIG_HIDE_WINDOW = 2,
    SHARE_CONFIG_HARD_ACCELERATE = 3,
    SHARE_CONFIG_CURSOR_CHOICE = 4,
    SHARE_CONFIG_ULTRASOUND_FIND_SWITCH = 5,
};

/* Configuration client identity of the controller. */
#define PONTIVAR_INNER_CONFIG_PROC "pontivarSdk"
#define PONTIVAR_INNER_CONFIG_MODULE "pontivar"

/* The map from id to key is filled in the constructor and only read afterwards. */
class NUVI_API PontivarInnerController : public std::unordered_map<int, std::string> {
public:
    /* Not synchronised: the first call comes from the GUI thread during start-up. */
    static PontivarInnerController *GetInstance();

    /* The value text; empty on any failure. */
    std::string GetShareConfig(ShareConfigId id);
    /* 0 on success, -1 on any failure. */
    int SetShareConfig(ShareConfigId id, std::string value);

    PontivarInnerController(const PontivarInnerController &) = delete;
    PontivarInnerController &operator=(const PontivarInnerController &) = delete;

private:
    PontivarInnerController();
    /* The key of id, null for an id outside the table. */
    const std::string *KeyOf(ShareConfigId id) const;

    static PontivarInnerController *instance_;
};

#endif /* PONTIVAR_INNER_CONTROLLER_H */
