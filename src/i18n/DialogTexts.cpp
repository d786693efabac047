#include "i18n/DialogTexts.h"

namespace i18n {

FindDialogTexts findDialogTexts(int language)
{
    switch (language) {
    case 1:
        return {u"Chercher"_qs, u"Chercher.."_qs, u"&Respecter la casse"_qs, QString(), u"&Haut"_qs, u"&Bas"_qs,
            u"&Chercher"_qs, u"Annuler"_qs};
    case 2:
        return {u"Buscar"_qs, u"Buscar.."_qs, u"&MAYÚS"_qs, u"Dirección"_qs, u"&Arriba"_qs, u"A&bajo"_qs, u"&Buscar"_qs,
            u"Cancelar"_qs};
    case 3:
        return {u"Suchen"_qs, u"Suchen.."_qs, u"&UF"_qs, u"Suchrichtung"_qs, u"&Auf"_qs, u"A&b"_qs, u"&Finden"_qs,
            u"Abbrechen"_qs};
    case 4:
        return {u"Cerca"_qs, u"Trova.."_qs, u"&MAIUSC"_qs, u"Direzione"_qs, u"&Su"_qs, u"&Giù"_qs, u"&Trova"_qs,
            u"Anulla"_qs};
    default:
        return {u"Find"_qs, u"Fi&nd What:"_qs, u"Match &Case"_qs, u"Direction"_qs, u"&Up"_qs, u"&Down"_qs, u"&Find"_qs,
            u"Cancel"_qs};
    }
}

AboutTexts aboutTexts(int language)
{
    switch (language) {
    case 1: return {u"A propos de.."_qs, u"Version 1.3"_qs, u"pour Windows 95/NT"_qs};
    case 2: return {u"Acerca de.."_qs, u"Versión 1.3"_qs, u"para Windows 95/NT"_qs};
    case 3: return {u"Info.."_qs, u"Version 1.3"_qs, u"for Windows 95/NT"_qs};
    case 4: return {u"Informazioni.."_qs, u"Versione 1.3"_qs, u"per Windows 95/NT"_qs};
    default: return {QString(), u"Version 1.00"_qs, u"for Windows 95/NT"_qs};
    }
}

QString aboutDesignCaption() { return u"About"_qs; }

QStringList aboutCreditLines() { return {u"A rich-text word processor"_qs, u"and a web browser in one window."_qs}; }

QString aboutText(int language)
{
    // The caption is left out: language 3 gives "Version 1.3", "for Windows 95/NT", then the two
    // credit lines, which stay English in every language, with no newline after the last.
    const AboutTexts t = aboutTexts(language);
    QStringList lines{t.versionLine, t.platformLine};
    lines += aboutCreditLines();
    return lines.join(QLatin1Char('\n'));
}

} // namespace i18n
