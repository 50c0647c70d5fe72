/*
 * Turns a formatter result into a message in Korean or English: empty on success, otherwise a
 * reason from the string table with the formatter's detail on a second line.
 */
#include "config/ConfigStrings.h"

#include "library/ResString.h"

QString FormatErrorText(bool bKorean, const CFormatResult& result)
{
    if (result.Ok())
        return QString();
    unsigned int koreanId = 0;
    switch (result.eError) {
    case EFormatError::Busy: koreanId = IDS_FMT_BUSY_KO; break;
    case EFormatError::Label: koreanId = IDS_FMT_BAD_LABEL_KO; break;
    default:
        // Reason ids come in Korean/English pairs from 487, so NotMounted gives 487/488 and the
        // next reason 489/490.
        koreanId = IDS_FMT_ERROR_FIRST_KO +
                   2 * (static_cast<unsigned int>(result.eError) - static_cast<unsigned int>(EFormatError::NotMounted));
        break;
    }
    QString text = LoadResString(bKorean ? koreanId : koreanId + 1);
    if (!result.strDetail.empty())
        text += QLatin1Char('\n') + QString::fromStdString(result.strDetail);
    return text;
}
