// SPDX-License-Identifier: MIT
#include "platform/SystemReason.h"

#include "platform/IoResult.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace mantelix {

namespace {

const char* german(int code) {
    switch (code) {
    case EPERM: return "Die Operation ist nicht erlaubt";
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case EIO: return "Eingabe-/Ausgabefehler";
    case ENXIO: return "Kein solches Ger\303\244t oder keine Adresse";
    case EBADF: return "Ung\303\274ltiger Dateideskriptor";
    case EAGAIN: return "Die Ressource ist zurzeit nicht verf\303\274gbar";
    case ENOMEM: return "Nicht genug Arbeitsspeicher";
    case EACCES: return "Keine Berechtigung";
    case EBUSY: return "Das Ger\303\244t oder die Ressource ist belegt";
    case EEXIST: return "Die Datei existiert bereits";
    case EXDEV: return "Ung\303\274ltiger Link \303\274ber Ger\303\244tegrenzen hinweg";
    case ENODEV: return "Kein passendes Ger\303\244t gefunden";
    case ENOTDIR: return "Ist kein Verzeichnis";
    case EISDIR: return "Ist ein Verzeichnis";
    case EINVAL: return "Das Argument ist ung\303\274ltig";
    case ENFILE: return "Zu viele offene Dateien im System";
    case EMFILE: return "Zu viele offene Dateien";
    case ETXTBSY: return "Das Programm kann nicht ausgef\303\274hrt oder ver\303\244ndert werden";
    case EFBIG: return "Die Datei ist zu gro\303\237";
    case ENOSPC: return "Auf dem Ger\303\244t ist kein Speicherplatz mehr verf\303\274gbar";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case EMLINK: return "Zu viele Links";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case ENOTEMPTY: return "Das Verzeichnis ist nicht leer";
    case ELOOP: return "Zu viele Ebenen aus symbolischen Links";
    case EOPNOTSUPP: return "Die Operation wird nicht unterst\303\274tzt";
    case ECANCELED: return "Die Operation wurde abgebrochen";
    case EDQUOT: return "Der zugewiesene Plattenplatz (Quota) ist \303\274berschritten";
    case ESTALE: return "Veraltete Dateizugriffsnummer (file handle)";
    case kIoReadBeyondEnd: return "Die Datei endet fr\303\274her als erwartet";
    case kIoDiskFull: return "Der Datentr\303\244ger ist voll";
    case kIoNotRegularFile: return "Keine gew\303\266hnliche Datei";
    default: return nullptr;
    }
}

} // namespace

std::string SystemReason(int code) {
    if (const char* text = german(code))
        return text;
    // The user's language, always as UTF-8 like the program's own texts.
    static const locale_t user = [] {
        locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
        if (messages == static_cast<locale_t>(nullptr))
            messages = ::newlocale(LC_MESSAGES_MASK, "C", static_cast<locale_t>(nullptr));
        locale_t both = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
        return both != static_cast<locale_t>(nullptr) ? both : messages;
    }();
    if (user == static_cast<locale_t>(nullptr))
        return std::strerror(code);
    return ::strerror_l(code, user);
}

} // namespace mantelix
