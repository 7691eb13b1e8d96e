// The message texts of the slot: a receiver finds each by looking for it
// anywhere in a message, so one text inside another would read as both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/control_messages.h"
#include "link/shmem.h"

namespace {

// The texts that travel the same channel, each set searched in the same
// messages.
struct CHANNEL_TEXTS {
    const char* channel;
    std::vector<const char*> texts;
};

const CHANNEL_TEXTS channel_texts[] = {
    {"control",
     {SUSPEND_MESSAGE, RESUME_MESSAGE, QUIT_MESSAGE, ABORT_MESSAGE, REREAD_APP_INFO_MESSAGE,
      NETWORK_AVAILABLE_MESSAGE}},
    {"heartbeat", {HEARTBEAT_MESSAGE, WSS_TAG, MAX_WSS_TAG, SUSPEND_NETWORK_ELEMENT}},
    {"trickle_down", {TRICKLE_DOWN_MESSAGE, UPLOAD_STATUS_MESSAGE}},
    {"trickle_up", {TRICKLE_UP_NOTICE, UPLOAD_FILE_NOTICE}},
};

}  // namespace

TEST(ControlMessages, NoTextOfAChannelHoldsAnotherAndAllOfThemFitOneMessage) {
    for (const CHANNEL_TEXTS& c : channel_texts) {
        SCOPED_TRACE(c.channel);
        std::string all;
        for (const char* text : c.texts) {
            for (const char* other : c.texts) {
                if (other != text) EXPECT_EQ(strstr(text, other), nullptr) << text << " holds " << other;
            }
            all += std::string(text) + "\n";
        }
        // A message that carries every text at once loses none of them.
        EXPECT_LE(all.size(), (size_t)MESSAGE_TEXT_MAX);
        MESSAGE_CHANNEL channel;
        memset(&channel, 0, sizeof channel);
        ASSERT_TRUE(channel.put(all.c_str()));
        char out[MESSAGE_BUFFER_SIZE];
        ASSERT_TRUE(channel.take(out));
        for (const char* text : c.texts) EXPECT_NE(strstr(out, text), nullptr) << text;
    }
}
