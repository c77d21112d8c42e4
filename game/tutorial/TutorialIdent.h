#pragma once
// Labels of tutorial steps and their targets, for the author of a scenario.

enum class TutorialIdent : int {
    None = 0,
    QuestRoot = 1,
    QuestFirstSlot = 2,
    CardEquipHeader = 3,
    CardEquipRoomStat = 4,
    CardEquipCard = 5,
    CardEquipScroll = 6,
    CardEquipConfirm = 7,
    ShopBtn = 8,
    ShopTabbar = 9,
    ShopTabChest = 10,
    ShopGoldChest = 11,
    ShopCloseBtn = 12,
    ChestPopupReceive = 13,
    RewardReceiveBtn = 14,
    CardEquipAuto = 15,
    CardInfoImg = 16,
    CardInfoUpgradeBtn = 17,
    CardInfoCloseBtn = 18,
    CardEquipCloseBtn = 19,
};
