/*
 * Composes the German subject and body of each mail the mailer sends: activation, password reset,
 * address confirmation, change notice and hours list. Each function opens with a greeting to the
 * name passed through PrintableText, inserts the link or list as given and closes with the same
 * signature block. The hours mail adds explanatory paragraphs only when the list's flags or
 * working-time marks call for them.
 */
#include "mail_texts.h"

#include "hours/time_text.h"

namespace stempeluhr {

// Control bytes (below 0x20, and DEL) become spaces, so a stored name cannot break the body's
// lines; bytes from 0x80 up pass through and keep UTF-8 names whole. For example, "Max\nX" becomes
// "Max X".
std::string PrintableText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  return out;
}

MailText RegistrationMail(std::string_view name, std::string_view link) {
  MailText mail;
  mail.subject = "Stempeluhr: Bitte bestätigen Sie Ihr Konto";
  // The link goes in unfiltered on a line of its own. The "-- " line keeps its trailing space
  // because mail programs recognise exactly that line as the start of a signature.
  mail.text = "Hallo " + PrintableText(name) +
              ",\n"
              "\n"
              "Sie haben bei der Stempeluhr ein Konto angelegt. Bitte bestätigen Sie es\n"
              "mit einem Klick auf diesen Link (er gilt 24 Stunden):\n"
              "\n" +
              std::string(link) +
              "\n"
              "\n"
              "Danach melden Sie sich mit Ihrem Namen und Ihrem Passwort an.\n"
              "\n"
              "Wenn Sie kein Konto angelegt haben, beachten Sie diese Mail bitte nicht:\n"
              "ohne den Klick wird das Konto nicht freigeschaltet.\n"
              "\n"
              "-- \n"
              "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

MailText PasswordResetMail(std::string_view name, std::string_view link) {
  MailText mail;
  mail.subject = "Stempeluhr: Neues Passwort setzen";
  // The "60 Minuten und nur einmal" is plain text; nothing here ties it to the link, so a changed
  // limit needs this sentence changed too.
  mail.text = "Hallo " + PrintableText(name) +
              ",\n"
              "\n"
              "jemand hat für Ihr Konto bei der Stempeluhr ein neues Passwort angefordert.\n"
              "Mit diesem Link setzen Sie ein neues Passwort (er gilt 60 Minuten und\n"
              "nur einmal):\n"
              "\n" +
              std::string(link) +
              "\n"
              "\n"
              "Wenn Sie das nicht waren, beachten Sie diese Mail bitte nicht:\n"
              "Ihr Passwort bleibt dann, wie es ist.\n"
              "\n"
              "-- \n"
              "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

MailText MailConfirmationMail(std::string_view name, std::string_view link) {
  MailText mail;
  mail.subject = "Stempeluhr: Bitte bestätigen Sie Ihre neue Mail-Adresse";
  mail.text = "Hallo " + PrintableText(name) +
              ",\n"
              "\n"
              "für Ihr Konto bei der Stempeluhr wurde diese Adresse als neue Mail-Adresse\n"
              "angegeben. Bitte bestätigen Sie sie mit einem Klick auf diesen Link\n"
              "(er gilt 24 Stunden):\n"
              "\n" +
              std::string(link) +
              "\n"
              "\n"
              "Erst danach gehen die Mails der Stempeluhr an diese Adresse.\n"
              "\n"
              "Wenn Sie das nicht veranlasst haben, beachten Sie diese Mail bitte nicht:\n"
              "ohne den Klick bleibt die bisherige Adresse.\n"
              "\n"
              "-- \n"
              "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

MailText MailChangeNotice(std::string_view name, std::string_view new_domain) {
  MailText mail;
  mail.subject = "Stempeluhr: Änderung Ihrer Mail-Adresse";
  mail.text = "Hallo " + PrintableText(name) +
              ",\n"
              "\n"
              "für Ihr Konto bei der Stempeluhr wurde eine neue Mail-Adresse angegeben";
  // The notice goes to the current address and names only the new address's domain; with an empty
  // new_domain, the parenthetical line is left out.
  if (!new_domain.empty()) mail.text += "\n(eine Adresse bei " + PrintableText(new_domain) + ")";
  mail.text +=
      ".\n"
      "Sie gilt erst, wenn der Link geöffnet wird, der an die neue Adresse\n"
      "geschickt wurde. Bis dahin gehen die Mails weiter an diese Adresse.\n"
      "\n"
      "Wenn Sie das nicht waren, ändern Sie bitte sofort Ihr Passwort:\n"
      "dann kennt es jemand anderes.\n"
      "\n"
      "-- \n"
      "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

MailText HoursMail(std::string_view name, std::string_view period_title, const DateTime& now,
                   const HoursList& list) {
  MailText mail;
  mail.subject = "Stempeluhr: Ihre Stundenliste (" + std::string(period_title) + ")";
  mail.text = "Hallo " + PrintableText(name) + ",\n\nhier ist Ihre Stundenliste für " +
              std::string(period_title) + ", Stand " + GermanDate(now) + " " + ClockTime(now) +
              " Uhr.\nEine Zeit über Mitternacht zählt für den Tag, an dem sie begonnen hat.\n\n" +
              HoursListText(list);
  // Each note is added only when its flag is set, so a list without running, forgotten, marked or
  // disagreeing times gets none of these notes.
  if (list.has_running) {
    mail.text += "\nEine laufende Zeit (\"läuft\") ist bis zum Stand dieser Mail gerechnet.\n";
  }
  if (list.has_forgotten) {
    mail.text += std::string(
                     "\nEine Zeit über 12 Stunden oder eine, die nach ihrem Tag noch läuft,\n"
                     "ist markiert: ") +
                 kForgottenMark + "\n";
  }
  if (HasWorkingTimeMarks(list)) mail.text += std::string("\n") + kWorkingTimeNote + "\n";
  if (list.has_disagreement) {
    mail.text +=
        "\nBei Zeilen mit \"gespeichert: ... Min.\" weicht die gespeicherte Minutenzahl\n"
        "von der Zeit zwischen Kommen und Gehen ab; gezählt ist die Zeit zwischen\n"
        "Kommen und Gehen.\n";
  }
  if (!list.days.empty()) mail.text += std::string("\n") + kRoundingNote + "\n";
  // The attachment is always mentioned, since the handler attaches the CSV to every hours mail,
  // even one with an empty list.
  mail.text += std::string("\nDie Liste liegt auch als Datei \"") + kHoursListFileName +
               "\" bei,\nzum Öffnen in einer Tabellenkalkulation: eine Zeile je Zeit,\n"
               "die Summe der Spalten \"Minuten\" und \"Stunden\" ist das Gesamt.\n";
  // HasWorkingTimeMarks is asked a second time so that this note on the CSV column follows the
  // attachment paragraph.
  if (HasWorkingTimeMarks(list)) {
    mail.text +=
        "Die Hinweise eines Tages stehen in der Spalte \"Hinweise\" der Zeile seiner\n"
        "ersten Zeit.\n";
  }
  mail.text +=
      "\n"
      "-- \n"
      "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

}  // namespace stempeluhr
