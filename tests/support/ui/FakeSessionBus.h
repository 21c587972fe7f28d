#pragma once

#include "ui/platform/SessionBus.h"

#include <memory>

namespace zelk::test {

// A session bus the test plays: what the claim finds, whether the running
// window takes a hand-over, and calls sent as the desktop would send them.
class FakeSessionBus final : public platform::SessionBus
{
public:
    Instance claimInstance() override
    {
        ++claims;
        return instance;
    }
    bool handToRunning(const QString &uri, const QString &startupId) override
    {
        handed << uri;
        handedIds << startupId;
        return takesHandOver;
    }
    bool serve(platform::FileManagerHandler h) override
    {
        handler = std::move(h);
        return true;
    }

    struct Answer
    {
        bool given = false;
        QString errorName, text;
    };
    // Sends `call` to the handler; the answer arrives in the record.
    std::shared_ptr<Answer> send(const platform::FileManagerCall &call)
    {
        auto answer = std::make_shared<Answer>();
        handler(call, [answer](const QString &errorName, const QString &text) {
            answer->given = true;
            answer->errorName = errorName;
            answer->text = text;
        });
        return answer;
    }

    Instance instance = Instance::Only;
    bool takesHandOver = true;
    int claims = 0;
    QStringList handed, handedIds;
    platform::FileManagerHandler handler;
};

} // namespace zelk::test
