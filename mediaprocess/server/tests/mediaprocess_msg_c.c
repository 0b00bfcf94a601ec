/* The message header compiles as C with the same layout as in C++. */
#include "mediaprocess_msg.h"

unsigned MpMsgCSizeOf(int which);

unsigned MpMsgCSizeOf(int which)
{
    switch (which) {
        case 0: return (unsigned)sizeof(StreamParam);
        case 1: return (unsigned)sizeof(StreamEncryptParam);
        case 2: return (unsigned)sizeof(MediaProcessEventBody);
        case 3: return (unsigned)sizeof(StreamNotifyType);
        default: return 0u;
    }
}
