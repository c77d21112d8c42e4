#pragma once
// The store's in-app review service. Requesting a review flow and launching it are both
// operations that end on a later frame; a routine waits on `isDone`. An error code of 0 means
// no error.
//
// The desktop has no in-app review: the request succeeds (after a frame) with review
// information, and launching opens the game's store page through the link opener.

#include "platform/services/LinkOpener.h"
#include "platform/services/MainQueue.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

struct ReviewInfo {
    std::string flowId;
};

struct ReviewRequestOp {
    bool isDone = false;
    int error = 0;
    std::optional<ReviewInfo> info; // present when done without error
};

struct ReviewLaunchOp {
    bool isDone = false;
    int error = 0;
};

class ReviewService {
public:
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorUnavailable = -1;
    static constexpr int kErrorLaunchFailed = -2;

    ReviewService(MainQueue& queue, LinkOpener& links) : m_queue(queue), m_links(links) {}
    ReviewService(const ReviewService&) = delete;
    ReviewService& operator=(const ReviewService&) = delete;

    std::shared_ptr<ReviewRequestOp> RequestReviewFlow();
    std::shared_ptr<ReviewLaunchOp> LaunchReviewFlow(const ReviewInfo& info);

    // Tests: how many frames a request takes, and failures to report.
    int requestFrames = 1;
    bool failRequests = false;
    bool failLaunches = false;
    int requestCount() const { return m_requests; }
    int launchCount() const { return m_launches; }

private:
    MainQueue& m_queue;
    LinkOpener& m_links;
    int m_requests = 0;
    int m_launches = 0;
};

} // namespace platform
