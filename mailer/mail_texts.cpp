#include "mail_texts.h"

#include "hours/time_text.h"

namespace stempeluhr {

std::string PrintableText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  return out;
}

MailText RegistrationMail(std::string_view name, std::string_view link) {
  MailText mail;
  mail.subject = "Stempeluhr: Bitte bestätigen Sie Ihr Konto";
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

MailText HoursMail(std::string_view name, std::string_view period_title, const DateTime& now,
                   const HoursList& list) {
  MailText mail;
  mail.subject = "Stempeluhr: Ihre Stundenliste (" + std::string(period_title) + ")";
  mail.text = "Hallo " + PrintableText(name) + ",\n\nhier ist Ihre Stundenliste für " +
              std::string(period_title) + ", Stand " + GermanDate(now) + " " + ClockTime(now) +
              " Uhr.\nEine Zeit über Mitternacht zählt für den Tag, an dem sie begonnen hat.\n\n" +
              HoursListText(list);
  if (list.has_running) {
    mail.text += "\nEine laufende Zeit (\"läuft\") ist bis zum Stand dieser Mail gerechnet.\n";
  }
  if (list.has_forgotten) {
    mail.text += std::string(
                     "\nEine Zeit über 12 Stunden oder eine, die nach ihrem Tag noch läuft,\n"
                     "ist markiert: ") +
                 kForgottenMark + "\n";
  }
  if (list.has_disagreement) {
    mail.text +=
        "\nBei Zeilen mit \"gespeichert: ... Min.\" weicht die gespeicherte Minutenzahl\n"
        "von der Zeit zwischen Kommen und Gehen ab; gezählt ist die Zeit zwischen\n"
        "Kommen und Gehen.\n";
  }
  if (!list.days.empty()) mail.text += std::string("\n") + kRoundingNote + "\n";
  mail.text += std::string("\nDie Liste liegt auch als Datei \"") + kHoursListFileName +
               "\" bei,\nzum Öffnen in einer Tabellenkalkulation: eine Zeile je Zeit,\n"
               "die Summe der Spalten \"Minuten\" und \"Stunden\" ist das Gesamt.\n"
               "\n"
               "-- \n"
               "Diese Mail wurde automatisch verschickt.\n";
  return mail;
}

}  // namespace stempeluhr
