#pragma once
// The publisher's build settings: ads SDK key, rewarded ad unit id, store link and
// cross-promotion link. They come from resources/publisher.json, each overridable by the
// environment variable PEBBLEFORD_<KEY in upper case> (e.g. PEBBLEFORD_STORE_LINK).
// The SDK key is a secret of the publisher's account: never log it or show it.

#include <string>
#include <string_view>

namespace platform {

class Publisher {
public:
    static constexpr std::string_view kAdsSdkKey = "ads_sdk_key";
    static constexpr std::string_view kRewardedAdUnitId = "rewarded_ad_unit_id";
    static constexpr std::string_view kStoreLink = "store_link";
    static constexpr std::string_view kPromotionLink = "promotion_link";

    // The value for `key`; empty when neither the environment nor the file has it. The file
    // is read once, on first use, from the resource folder.
    static std::string Get(std::string_view key);

    // Tests: read values from this file instead (empty: the resource folder again), and
    // forget what was read.
    static void SetFileForTests(const std::string& path);
};

} // namespace platform
