#include "platform/services/Review.h"

#include "platform/services/Publisher.h"

namespace platform {

std::shared_ptr<ReviewRequestOp> ReviewService::RequestReviewFlow() {
    auto op = std::make_shared<ReviewRequestOp>();
    const int id = ++m_requests;
    const bool fail = failRequests;
    m_queue.Post(
        [op, id, fail] {
            if (fail) {
                op->error = kErrorUnavailable;
            } else {
                op->info = ReviewInfo{"desktop-review-" + std::to_string(id)};
            }
            op->isDone = true;
        },
        requestFrames);
    return op;
}

std::shared_ptr<ReviewLaunchOp> ReviewService::LaunchReviewFlow(const ReviewInfo& /*info*/) {
    ++m_launches;
    auto op = std::make_shared<ReviewLaunchOp>();
    // The store page takes the place of the in-app sheet; it opens now, the launch reports
    // on the next frame as a real flow would.
    const bool opened = !failLaunches && m_links.Open(Publisher::Get(Publisher::kStoreLink));
    m_queue.Post([op, opened] {
        op->error = opened ? kErrorNone : kErrorLaunchFailed;
        op->isDone = true;
    });
    return op;
}

} // namespace platform
