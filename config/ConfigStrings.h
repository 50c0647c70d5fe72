#pragma once
// Texts of the settings and format windows that the main string table does not hold yet, in
// Korean and English under ids of their own; other ids are passed on to LoadResString.

#include "platform/CardFormatter.h"

#include <QString>

enum : unsigned int {
    IDS_CHOOSE_BEFORE_SAVE_KO = 451, IDS_CHOOSE_BEFORE_SAVE_EN = 452,
    IDS_YEAR_KO = 453, IDS_YEAR_EN = 454,
    IDS_MONTH_KO = 455, IDS_MONTH_EN = 456,
    IDS_DAY_KO = 457, IDS_DAY_EN = 458,
    IDS_HOUR_KO = 459, IDS_HOUR_EN = 460,
    IDS_MINUTE_KO = 461, IDS_MINUTE_EN = 462,
    IDS_SECOND_KO = 463, IDS_SECOND_EN = 464,
    IDS_FMT_DEVICE_KO = 465, IDS_FMT_DEVICE_EN = 466,
    IDS_FMT_SIZE_KO = 467, IDS_FMT_SIZE_EN = 468,
    IDS_FMT_LABEL_KO = 469, IDS_FMT_LABEL_EN = 470,
    IDS_FMT_FILESYSTEM_KO = 471, IDS_FMT_FILESYSTEM_EN = 472,
    IDS_FMT_START_KO = 473, IDS_FMT_START_EN = 474,
    IDS_FMT_CANCEL_KO = 475, IDS_FMT_CANCEL_EN = 476,
    IDS_FMT_WARNING_KO = 477, IDS_FMT_WARNING_EN = 478,
    IDS_FMT_UNMOUNTING_KO = 479, IDS_FMT_UNMOUNTING_EN = 480,
    IDS_FMT_FORMATTING_KO = 481, IDS_FMT_FORMATTING_EN = 482,
    IDS_FMT_MOUNTING_KO = 483, IDS_FMT_MOUNTING_EN = 484,
    IDS_FMT_DONE_KO = 485, IDS_FMT_DONE_EN = 486,
    IDS_FMT_SETTINGS_NOT_KEPT_KO = 511, IDS_FMT_SETTINGS_NOT_KEPT_EN = 512,
    // Saves that fail, and what a format leaves undone.
    IDS_SAVE_FAILED_KO = 601, IDS_SAVE_FAILED_EN = 602,
    IDS_SETTINGS_TOO_LARGE_KO = 603, IDS_SETTINGS_TOO_LARGE_EN = 604,
    IDS_FMT_BUSY_KO = 605, IDS_FMT_BUSY_EN = 606,
    IDS_FMT_BAD_LABEL_KO = 607, IDS_FMT_BAD_LABEL_EN = 608,
    IDS_FMT_INCOMPLETE_KO = 609, IDS_FMT_INCOMPLETE_EN = 610,
    IDS_FMT_NO_FOLDERS_KO = 611, IDS_FMT_NO_FOLDERS_EN = 612,
    IDS_FMT_NOT_PUT_BACK_KO = 613, IDS_FMT_NOT_PUT_BACK_EN = 614,
    IDS_KEPT_AT_KO = 615, IDS_KEPT_AT_EN = 616,
    IDS_KEPT_OFFERED_LATER_KO = 617, IDS_KEPT_OFFERED_LATER_EN = 618,
    IDS_FMT_NOT_REMOUNTED_KO = 619, IDS_FMT_NOT_REMOUNTED_EN = 620,
    IDS_OFFER_PUT_BACK_KO = 621, IDS_OFFER_PUT_BACK_EN = 622,
    IDS_PUT_BACK_FAILED_KO = 623, IDS_PUT_BACK_FAILED_EN = 624,
    IDS_FMT_HAD_NO_SETTINGS_KO = 625, IDS_FMT_HAD_NO_SETTINGS_EN = 626,
    IDS_ASK_PUT_BACK_KO = 627, IDS_ASK_PUT_BACK_EN = 628,
    // Reasons, in the order of EFormatError from NotMounted on.
    IDS_FMT_ERROR_FIRST_KO = 487,
};

// The text of nId: from this table when it holds nId, else from the main string table.
QString LoadConfigString(unsigned int nId);
// nKoreanId or nEnglishId by bKorean.
QString LoadConfigString(bool bKorean, unsigned int nKoreanId, unsigned int nEnglishId);
// A clear sentence for a refusal or failure of the formatter, with its detail on a second line.
QString FormatErrorText(bool bKorean, const CFormatResult& result);
