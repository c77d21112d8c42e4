#pragma once
// The push-messaging service: a registration-token event and a message event, each with the
// service as the sender. On the desktop nothing ever arrives; tests and the automation driver
// inject a token or a message, which reach the handlers on the main thread in a later frame,
// as a real service's would.

#include "platform/services/MainQueue.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct PushMessage {
    std::string from; // the sender
    std::string body;
};

class PushService {
public:
    using TokenHandler = std::function<void(PushService& sender, const std::string& token)>;
    using MessageHandler = std::function<void(PushService& sender, const PushMessage& message)>;

    explicit PushService(MainQueue& queue) : m_queue(queue) {}
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    void OnTokenReceived(TokenHandler h) { m_token.push_back(std::move(h)); }
    void OnMessageReceived(MessageHandler h) { m_message.push_back(std::move(h)); }

    void InjectToken(std::string token) {
        m_queue.Post([this, token = std::move(token)] {
            const auto handlers = m_token;
            for (auto& h : handlers) {
                h(*this, token);
            }
        });
    }
    void InjectMessage(PushMessage message) {
        m_queue.Post([this, message = std::move(message)] {
            const auto handlers = m_message;
            for (auto& h : handlers) {
                h(*this, message);
            }
        });
    }

private:
    MainQueue& m_queue;
    std::vector<TokenHandler> m_token;
    std::vector<MessageHandler> m_message;
};

} // namespace platform
