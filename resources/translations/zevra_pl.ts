<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>AbstractProvider</name>
    <message>
        <source>unknown file server</source>
        <translation>nieznany serwer plików</translation>
    </message>
</context>
<context>
    <name>AccountInfo</name>
    <message>
        <source>Account information</source>
        <translation>Informacje o koncie</translation>
    </message>
    <message>
        <source>Your Zevra account</source>
        <translation>Twoje konto Zevra</translation>
    </message>
    <message>
        <source>login - account details</source>
        <translation>login - szczegóły konta</translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>Darmowe</translation>
    </message>
    <message>
        <source>Expiry date:</source>
        <translation>Data wygaśnięcia:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Transfer</source>
        <translation>Transfer</translation>
    </message>
    <message>
        <source>0 B</source>
        <translation>0 B</translation>
    </message>
    <message>
        <source>Buy</source>
        <translation>Kup</translation>
    </message>
    <message>
        <source>Hand over</source>
        <translation>Przekaż</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Punkty</translation>
    </message>
    <message>
        <source>0 points</source>
        <translation>0 punktów</translation>
    </message>
    <message>
        <source>Redeem</source>
        <translation>Wymień</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Wyloguj</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source> - account details</source>
        <translation> - szczegóły konta</translation>
    </message>
    <message>
        <source>E-mail: %1</source>
        <translation>E-mail: %1</translation>
    </message>
    <message>
        <source>Premium</source>
        <translation>Premium</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>When you run out of transfer, download speed will be limited. For premium accounts bought for defined time, transfer renews daily at 00:00.</source>
        <translation>Gdy wyczerpiesz transfer, prędkość pobierania zostanie ograniczona. W kontach premium wykupionych na określony czas transfer odnawia się codziennie o 00:00.</translation>
    </message>
    <message numerus="yes">
        <source>&lt;span style=&quot;font-size: 16px;&quot;&gt;%n &lt;/span&gt; points</source>
        <translation>
            <numerusform>&lt;span style=&quot;font-size: 16px;&quot;&gt;%n &lt;/span&gt; punkt</numerusform>
            <numerusform>&lt;span style=&quot;font-size: 16px;&quot;&gt;%n &lt;/span&gt; punkty</numerusform>
            <numerusform>&lt;span style=&quot;font-size: 16px;&quot;&gt;%n &lt;/span&gt; punktów</numerusform>
        </translation>
    </message>
    <message>
        <source>Your account is free and therefore has some limitations: &lt;ul&gt;&lt;li&gt;Download speed: %1 KB/s&lt;/li&gt;&lt;li&gt;Only one file downloaded simultaneously&lt;/li&gt;&lt;li&gt;Delays between files&lt;/li&gt;&lt;li&gt;Ads&lt;/li&gt;&lt;/ul&gt;In order to get rid of all those limitations, visit %2 and buy premium account.</source>
        <translation>Twoje konto jest darmowe, dlatego ma pewne ograniczenia: &lt;ul&gt;&lt;li&gt;Prędkość pobierania: %1 KB/s&lt;/li&gt;&lt;li&gt;Pobieranie tylko jednego pliku naraz&lt;/li&gt;&lt;li&gt;Przerwy między plikami&lt;/li&gt;&lt;li&gt;Reklamy&lt;/li&gt;&lt;/ul&gt;Aby pozbyć się wszystkich tych ograniczeń, odwiedź %2 i kup konto premium.</translation>
    </message>
</context>
<context>
    <name>AdToolBar</name>
    <message>
        <source>Ads</source>
        <translation>Reklamy</translation>
    </message>
</context>
<context>
    <name>AddDownloadDialog</name>
    <message>
        <source>Limited download</source>
        <translation>Pobieranie z ograniczeniami</translation>
    </message>
    <message>
        <source>Select download folder</source>
        <translation>Wybierz folder pobierania</translation>
    </message>
    <message>
        <source>Incorrect path</source>
        <translation>Nieprawidłowa ścieżka</translation>
    </message>
    <message>
        <source>Selected download folder path is invalid.</source>
        <translation>Ścieżka wybranego folderu pobierania jest nieprawidłowa.</translation>
    </message>
    <message>
        <source>Invalid hashcode</source>
        <translation>Nieprawidłowy hashcode</translation>
    </message>
    <message>
        <source>Hashcode is invalid.</source>
        <translation>Hashcode jest nieprawidłowy.</translation>
    </message>
    <message>
        <source>Incorrect password</source>
        <translation>Nieprawidłowe hasło</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>Nieprawidłowe hasło.</translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color: %1;&quot;&gt;%2&lt;/span&gt;</source>
        <translation>&lt;span style=&quot;color: %1;&quot;&gt;%2&lt;/span&gt;</translation>
    </message>
    <message>
        <source>Hashcodes</source>
        <translation>Hashcode’y</translation>
    </message>
    <message>
        <source>The text may hold at most %L1 characters; the rest of what was pasted was left out.</source>
        <translation>Tekst może mieć najwyżej tyle znaków: %L1; resztę wklejonego tekstu pominięto.</translation>
    </message>
</context>
<context>
    <name>AddDownloadDialogClass</name>
    <message>
        <source>Download file</source>
        <translation>Pobierz plik</translation>
    </message>
    <message>
        <source>Hashcode</source>
        <translation>Hashcode</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Nazwa pliku:</translation>
    </message>
    <message>
        <source>File size:</source>
        <translation>Rozmiar pliku:</translation>
    </message>
    <message>
        <source>Queued:</source>
        <translation>W kolejce:</translation>
    </message>
    <message>
        <source>Available:</source>
        <translation>Dostępne:</translation>
    </message>
    <message>
        <source>Downloads folder</source>
        <translation>Folder pobierania</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>File password</source>
        <translation>Hasło pliku</translation>
    </message>
    <message>
        <source>Add to queue</source>
        <translation>Dodaj do kolejki</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Pobierz</translation>
    </message>
    <message>
        <source>Premium Download</source>
        <translation>Pobieranie premium</translation>
    </message>
</context>
<context>
    <name>Adding</name>
    <message>
        <source>Invalid hashcode!</source>
        <translation>Nieprawidłowy hashcode!</translation>
    </message>
    <message>
        <source>Unfortunately downloads from this server were disabled.</source>
        <translation>Niestety pobieranie z tego serwera zostało wyłączone.</translation>
    </message>
    <message>
        <source>This hashcode is too long: %1 characters, where a file&apos;s hashcode has at most %2. It was not added.</source>
        <translation>Ten hashcode jest za długi: liczba znaków %1, a hashcode pliku ma ich najwyżej %2. Nie został dodany.</translation>
    </message>
    <message numerus="yes">
        <source>%n hashcodes are too long: a file&apos;s hashcode has at most %1 characters. They were not added.</source>
        <translation>
            <numerusform>%n hashcode jest za długi: hashcode pliku ma najwyżej tyle znaków: %1. Nie został dodany.</numerusform>
            <numerusform>%n hashcode’y są za długie: hashcode pliku ma najwyżej tyle znaków: %1. Nie zostały dodane.</numerusform>
            <numerusform>%n hashcode’ów jest za długich: hashcode pliku ma najwyżej tyle znaków: %1. Nie zostały dodane.</numerusform>
        </translation>
    </message>
    <message>
        <source>File name: %1<byte value="xd"/>
File size: %2<byte value="xd"/>
Password to file: %3<byte value="xd"/>
Delete key: %4<byte value="xd"/>
Hashcode: %5<byte value="xd"/>
</source>
        <translation>Nazwa pliku: %1<byte value="xd"/>
Rozmiar pliku: %2<byte value="xd"/>
Hasło do pliku: %3<byte value="xd"/>
Klucz usuwania: %4<byte value="xd"/>
Hashcode: %5<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>&quot;%1&quot; size is %2. Maximum file size is %3!</source>
        <translation>Rozmiar pliku „%1” to %2. Największy dozwolony rozmiar to %3!</translation>
    </message>
    <message>
        <source>Cannot upload this file right now. Please try again later.</source>
        <translation>Nie można teraz wysłać tego pliku. Spróbuj ponownie później.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder. Choose the files in it instead.</source>
        <translation>&quot;%1&quot; to folder. Wybierz pliki, które się w nim znajdują.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a file.</source>
        <translation>&quot;%1&quot; nie jest plikiem.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be read: %2.</source>
        <translation>Nie można odczytać &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is empty: there is nothing to upload.</source>
        <translation>&quot;%1&quot; jest pusty: nie ma czego wysłać.</translation>
    </message>
</context>
<context>
    <name>AdsPopup</name>
    <message>
        <source>Ads</source>
        <translation>Reklamy</translation>
    </message>
</context>
<context>
    <name>ChartStyleEditor</name>
    <message>
        <source>Invalid style</source>
        <translation>Nieprawidłowy styl</translation>
    </message>
    <message>
        <source>Valid style</source>
        <translation>Prawidłowy styl</translation>
    </message>
</context>
<context>
    <name>ChartStyleEditorClass</name>
    <message>
        <source>Edit chart style</source>
        <translation>Edytuj styl wykresu</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>CrashReporter</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Crash report</source>
        <translation>Raport o awarii</translation>
    </message>
    <message>
        <source>The crash report could not be sent.</source>
        <translation>Nie udało się wysłać raportu o awarii.</translation>
    </message>
    <message>
        <source>Zevra has failed to restart itself.</source>
        <translation>Nie udało się ponownie uruchomić programu Zevra.</translation>
    </message>
    <message>
        <source>Zevra has failed to restart itself. Please do it manually.</source>
        <translation>Nie udało się ponownie uruchomić programu Zevra. Uruchom go ręcznie.</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>PB</translation>
    </message>
    <message>
        <source>EB</source>
        <translation>EB</translation>
    </message>
    <message>
        <source>ZB</source>
        <translation>ZB</translation>
    </message>
    <message>
        <source>YB</source>
        <translation>YB</translation>
    </message>
</context>
<context>
    <name>CrashReporterClass</name>
    <message>
        <source>Crash reporting</source>
        <translation>Zgłaszanie awarii</translation>
    </message>
    <message>
        <source>&lt;b&gt;Zevra&lt;/b&gt; has stopped working</source>
        <translation>Program &lt;b&gt;Zevra&lt;/b&gt; przestał działać</translation>
    </message>
    <message>
        <source>There was an error in the application and it can&apos;t stay running any longer.</source>
        <translation>W programie wystąpił błąd i nie może on dłużej działać.</translation>
    </message>
    <message>
        <source>A crash report has been generated and you can send it to our developers. It holds technical details of the crash, the program&apos;s recent log and your account&apos;s login; press Details to see each part and leave out what you do not want to send.</source>
        <translation>Utworzono raport o awarii, który możesz wysłać naszym programistom. Zawiera on techniczne szczegóły awarii, ostatnie wpisy dziennika programu i login Twojego konta; kliknij „Szczegóły”, aby obejrzeć każdą część i pominąć to, czego nie chcesz wysyłać.</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Komentarz</translation>
    </message>
    <message>
        <source>Your e-mail address (optional):</source>
        <translation>Twój adres e-mail (opcjonalnie):</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;#&quot; style=&quot;color: #4e4e4e;&quot;&gt;Details...&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;#&quot; style=&quot;color: #4e4e4e;&quot;&gt;Szczegóły...&lt;/a&gt;</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;#&quot; style=&quot;color: #4e4e4e;&quot;&gt;Add comment&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;#&quot; style=&quot;color: #4e4e4e;&quot;&gt;Dodaj komentarz&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Send report</source>
        <translation>Wyślij raport</translation>
    </message>
    <message>
        <source>Close application</source>
        <translation>Zamknij program</translation>
    </message>
    <message>
        <source>Restart application</source>
        <translation>Uruchom program ponownie</translation>
    </message>
</context>
<context>
    <name>FeedResultsDialog</name>
    <message>
        <source>Download selected</source>
        <translation>Pobierz zaznaczone</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>Kanały</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Rozmiar</translation>
    </message>
    <message>
        <source>Destination folder</source>
        <translation>Folder docelowy</translation>
    </message>
    <message>
        <source>New files are available!</source>
        <translation>Dostępne są nowe pliki!</translation>
    </message>
    <message>
        <source>No new files available.</source>
        <translation>Brak nowych plików.</translation>
    </message>
    <message>
        <source>Selected files: %1 (%2)</source>
        <translation>Zaznaczone pliki: %1 (%2)</translation>
    </message>
    <message>
        <source>Show hashcode</source>
        <translation>Pokaż hashcode</translation>
    </message>
</context>
<context>
    <name>FolderContextMenu</name>
    <message>
        <source>Reset</source>
        <translation>Przywróć domyślny</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>Otwórz folder</translation>
    </message>
</context>
<context>
    <name>ModPanel</name>
    <message>
        <source>File name: &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;File size in hashcode:	%2&lt;br /&gt;File size on server:	%3&lt;br /&gt;Upload finished on:	%4&lt;br /&gt;Last download:	%5&lt;br /&gt;Uploaded from account: &lt;b&gt;%6&lt;/b&gt;&lt;br /&gt;Path to file on server: &lt;b&gt;%7&lt;/b&gt;</source>
        <translation>Nazwa pliku: &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;Rozmiar pliku w hashcodzie:	%2&lt;br /&gt;Rozmiar pliku na serwerze:	%3&lt;br /&gt;Wysyłanie zakończone:	%4&lt;br /&gt;Ostatnie pobranie:	%5&lt;br /&gt;Wysłano z konta: &lt;b&gt;%6&lt;/b&gt;&lt;br /&gt;Ścieżka do pliku na serwerze: &lt;b&gt;%7&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>Nie sprawdzono</translation>
    </message>
    <message>
        <source>No files selected!</source>
        <translation>Nie zaznaczono plików!</translation>
    </message>
    <message>
        <source>There are no files selected.</source>
        <translation>Nie zaznaczono żadnych plików.</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Czy na pewno?</translation>
    </message>
    <message>
        <source>Do you really want to delete selected files &lt;b&gt;from the server&lt;/b&gt;? &lt;b style=&quot;color: red;&quot;&gt;You can&apos;t undo this operation!&lt;/b&gt;</source>
        <translation>Czy na pewno chcesz usunąć zaznaczone pliki &lt;b&gt;z serwera&lt;/b&gt;? &lt;b style=&quot;color: red;&quot;&gt;Tej operacji nie można cofnąć!&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Sprawdzanie...</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Usuwanie...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>INCOMPLETE</source>
        <translation>NIEKOMPLETNY</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (bajty: %2)</translation>
    </message>
    <message>
        <source>yyyy-MM-dd hh:mm:ss</source>
        <translation>yyyy-MM-dd hh:mm:ss</translation>
    </message>
    <message>
        <source>Connection error!</source>
        <translation>Błąd połączenia!</translation>
    </message>
    <message>
        <source>File doesn&apos;t exist!</source>
        <translation>Plik nie istnieje!</translation>
    </message>
    <message>
        <source>Unknown error!</source>
        <translation>Nieznany błąd!</translation>
    </message>
    <message>
        <source>File has been removed from server.</source>
        <translation>Plik został usunięty z serwera.</translation>
    </message>
    <message>
        <source>Cannot delete this file!</source>
        <translation>Nie można usunąć tego pliku!</translation>
    </message>
    <message>
        <source>The server did not answer in time; the file may have been deleted.</source>
        <translation>Serwer nie odpowiedział na czas; plik mógł zostać usunięty.</translation>
    </message>
    <message>
        <source>No answer; the file may be deleted.</source>
        <translation>Brak odpowiedzi; plik mógł zostać usunięty.</translation>
    </message>
</context>
<context>
    <name>ModPanelClass</name>
    <message>
        <source>Moderator panel</source>
        <translation>Panel moderatora</translation>
    </message>
    <message>
        <source>Hashcode</source>
        <translation>Hashcode</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Nazwa pliku</translation>
    </message>
    <message>
        <source>Filesize</source>
        <translation>Rozmiar pliku</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stan</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Sprawdź</translation>
    </message>
    <message>
        <source>File name: &lt;br /&gt;File size in hashcode: &lt;br /&gt;File size on server: &lt;br /&gt;Upload finished on: &lt;br /&gt;Last download: &lt;br /&gt;Uploaded from account: &lt;br /&gt;Path to file on server:</source>
        <translation>Nazwa pliku: &lt;br /&gt;Rozmiar pliku w hashcodzie: &lt;br /&gt;Rozmiar pliku na serwerze: &lt;br /&gt;Wysyłanie zakończone: &lt;br /&gt;Ostatnie pobranie: &lt;br /&gt;Wysłano z konta: &lt;br /&gt;Ścieżka do pliku na serwerze:</translation>
    </message>
    <message>
        <source>Delete from server</source>
        <translation>Usuń z serwera</translation>
    </message>
    <message>
        <source>Edit hashcode</source>
        <translation>Edytuj hashcode</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
</context>
<context>
    <name>MyListWidget</name>
    <message>
        <source>--Drop elements here--</source>
        <translation>--Upuść elementy tutaj--</translation>
    </message>
</context>
<context>
    <name>NewTranslationDialog</name>
    <message>
        <source>Downloading language files - %1%</source>
        <translation>Pobieranie plików języka - %1%</translation>
    </message>
</context>
<context>
    <name>NewTranslationDialogClass</name>
    <message>
        <source>Create new translation</source>
        <translation>Utwórz nowe tłumaczenie</translation>
    </message>
    <message>
        <source>Select language</source>
        <translation>Wybierz język</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Język</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Kraj</translation>
    </message>
    <message>
        <source>English name</source>
        <translation>Nazwa angielska</translation>
    </message>
    <message>
        <source>Locale string</source>
        <translation>Kod lokalizacji</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>PerformanceChart</name>
    <message>
        <source>KB/s</source>
        <translation>KB/s</translation>
    </message>
</context>
<context>
    <name>QuickInfo</name>
    <message numerus="yes">
        <source>+%n more</source>
        <translation>
            <numerusform>+%n więcej</numerusform>
            <numerusform>+%n więcej</numerusform>
            <numerusform>+%n więcej</numerusform>
        </translation>
    </message>
    <message>
        <source>No active transfers</source>
        <translation>Brak aktywnych transferów</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
</context>
<context>
    <name>ReportDetailsDialogClass</name>
    <message>
        <source>Report details</source>
        <translation>Szczegóły raportu</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wartość</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Rozmiar</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Settings</source>
        <translation type="vanished">Ustawienia</translation>
    </message>
    <message>
        <source>[New entry]</source>
        <translation>[Nowy wpis]</translation>
    </message>
    <message>
        <source>all files</source>
        <translation>wszystkich plików</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>wyłączony</translation>
    </message>
    <message>
        <source>file</source>
        <translation>pliku</translation>
    </message>
    <message>
        <source>files</source>
        <translation>plików</translation>
    </message>
    <message>
        <source>Select default download folder</source>
        <translation>Wybierz domyślny folder pobierania</translation>
    </message>
    <message>
        <source>Select default uploads folder</source>
        <translation>Wybierz domyślny folder wysyłania</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>Otwórz folder</translation>
    </message>
    <message>
        <source>Settings directory</source>
        <translation>Folder ustawień</translation>
    </message>
    <message>
        <source>The settings could not be moved to %1, so they stay in %2.</source>
        <translation>Nie udało się przenieść ustawień do %1, więc pozostają w %2.</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edytuj</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Otwórz w przeglądarce</translation>
    </message>
    <message>
        <source>Open target directory</source>
        <translation>Otwórz folder docelowy</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Sprawdzanie...</translation>
    </message>
    <message>
        <source>Select directory for files from this feed</source>
        <translation>Wybierz folder na pliki z tego kanału</translation>
    </message>
    <message>
        <source>System startup</source>
        <translation>Start systemu</translation>
    </message>
    <message>
        <source>The system schedule could not be changed.</source>
        <translation>Nie udało się zmienić harmonogramu systemowego.</translation>
    </message>
    <message>
        <source>Create new translation</source>
        <translation>Utwórz nowe tłumaczenie</translation>
    </message>
    <message>
        <source>Load translation file</source>
        <translation>Wczytaj plik tłumaczenia</translation>
    </message>
    <message>
        <source>Select translation file</source>
        <translation>Wybierz plik tłumaczenia</translation>
    </message>
    <message>
        <source>Translation files (*.qm)</source>
        <translation>Pliki tłumaczeń (*.qm)</translation>
    </message>
</context>
<context>
    <name>SettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Ustawienia programu</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Ogólne</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Połączenie</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Powiadomienia</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Wygląd</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>Kanały</translation>
    </message>
    <message>
        <source>Shutdown</source>
        <translation>Wyłączanie</translation>
    </message>
    <message>
        <source>Download settings</source>
        <translation>Ustawienia pobierania</translation>
    </message>
    <message>
        <source>Default download folder</source>
        <translation>Domyślny folder pobierania</translation>
    </message>
    <message>
        <source>Clean up finished transfers automatically</source>
        <translation>Automatycznie usuwaj zakończone transfery z listy</translation>
    </message>
    <message>
        <source>Download from clipboard automatically</source>
        <translation>Automatycznie pobieraj ze schowka</translation>
    </message>
    <message>
        <source>To last location</source>
        <translation>Do ostatniej lokalizacji</translation>
    </message>
    <message>
        <source>To default location</source>
        <translation>Do domyślnej lokalizacji</translation>
    </message>
    <message>
        <source>Upload settings</source>
        <translation>Ustawienia wysyłania</translation>
    </message>
    <message>
        <source>Default uploads folder</source>
        <translation>Domyślny folder wysyłania</translation>
    </message>
    <message>
        <source>Default upload password</source>
        <translation>Domyślne hasło wysyłania</translation>
    </message>
    <message>
        <source>System integration</source>
        <translation>Integracja z systemem</translation>
    </message>
    <message>
        <source>Start with system startup</source>
        <translation>Uruchamiaj przy starcie systemu</translation>
    </message>
    <message>
        <source>Start minimized</source>
        <translation>Uruchamiaj zminimalizowany</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>Minimalizuj do zasobnika</translation>
    </message>
    <message>
        <source>Look for hashcode in clipboard</source>
        <translation>Szukaj hashcode’ów w schowku</translation>
    </message>
    <message>
        <source>Integrate with browsers</source>
        <translation>Integracja z przeglądarkami</translation>
    </message>
    <message>
        <source>Windows 7: Show progress of whole queue on taskbar</source>
        <translation>Windows 7: pokazuj postęp całej kolejki na pasku zadań</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Inne</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Język</translation>
    </message>
    <message>
        <source>Settings directory</source>
        <translation>Folder ustawień</translation>
    </message>
    <message>
        <source>Application directory</source>
        <translation>Folder programu</translation>
    </message>
    <message>
        <source>&quot;Application data&quot; directory</source>
        <translation>Folder „Dane aplikacji”</translation>
    </message>
    <message>
        <source>Ask before closing</source>
        <translation>Pytaj przed zamknięciem</translation>
    </message>
    <message>
        <source>Show splash screen</source>
        <translation>Pokazuj ekran powitalny</translation>
    </message>
    <message>
        <source>Transfers</source>
        <translation>Transfery</translation>
    </message>
    <message>
        <source>Download speed limit</source>
        <translation>Limit prędkości pobierania</translation>
    </message>
    <message>
        <source> KB/s</source>
        <translation> KB/s</translation>
    </message>
    <message>
        <source>Upload speed limit</source>
        <translation>Limit prędkości wysyłania</translation>
    </message>
    <message>
        <source>Show download speed chart</source>
        <translation>Pokazuj wykres prędkości pobierania</translation>
    </message>
    <message>
        <source>Always visible</source>
        <translation>Zawsze widoczny</translation>
    </message>
    <message>
        <source>Show upload speed chart</source>
        <translation>Pokazuj wykres prędkości wysyłania</translation>
    </message>
    <message>
        <source>Show speeds on title bar</source>
        <translation>Pokazuj prędkości na pasku tytułu</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Porty</translation>
    </message>
    <message>
        <source>File server port</source>
        <translation>Port serwera plików</translation>
    </message>
    <message>
        <source>Login server port</source>
        <translation>Port serwera logowania</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Proxy type</source>
        <translation>Typ proxy</translation>
    </message>
    <message>
        <source>Socks5 Proxy</source>
        <translation>Proxy SOCKS5</translation>
    </message>
    <message>
        <source>HTTP Proxy</source>
        <translation>Proxy HTTP</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Use authentication</source>
        <translation>Użyj uwierzytelniania</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message>
        <source>Notify on downloaded file</source>
        <translation>Powiadamiaj o pobraniu pliku</translation>
    </message>
    <message>
        <source>Notify on uploaded file</source>
        <translation>Powiadamiaj o wysłaniu pliku</translation>
    </message>
    <message>
        <source>Transfer status window</source>
        <translation>Okno stanu transferów</translation>
    </message>
    <message>
        <source>Show transfers status on middle mouse click on tray icon</source>
        <translation>Pokazuj stan transferów po kliknięciu ikony w zasobniku środkowym przyciskiem myszy</translation>
    </message>
    <message>
        <source>Show transfers status after hovering tray icon</source>
        <translation>Pokazuj stan transferów po wskazaniu ikony w zasobniku</translation>
    </message>
    <message>
        <source>Close tray&apos;s details after</source>
        <translation>Zamykaj szczegóły zasobnika po</translation>
    </message>
    <message>
        <source> seconds</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Movable tray&apos;s details</source>
        <translation>Przesuwalne szczegóły zasobnika</translation>
    </message>
    <message>
        <source>Close tray&apos;s details after click</source>
        <translation>Zamykaj szczegóły zasobnika po kliknięciu</translation>
    </message>
    <message>
        <source>Show queue in tray&apos;s details</source>
        <translation>Pokazuj kolejkę w szczegółach zasobnika</translation>
    </message>
    <message>
        <source>Main window appearance</source>
        <translation>Wygląd okna głównego</translation>
    </message>
    <message>
        <source>Tabs corners roundness</source>
        <translation>Zaokrąglenie rogów kart</translation>
    </message>
    <message>
        <source>10 px</source>
        <translation>10 px</translation>
    </message>
    <message>
        <source>Transparent main window</source>
        <translation>Przezroczyste okno główne</translation>
    </message>
    <message>
        <source>System tabs</source>
        <translation>Systemowe karty</translation>
    </message>
    <message>
        <source>Modify window color</source>
        <translation>Modyfikuj kolor okna</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Motyw</translation>
    </message>
    <message>
        <source>System elements on list</source>
        <translation>Systemowe elementy na liście</translation>
    </message>
    <message>
        <source>System progress bar</source>
        <translation>Systemowy pasek postępu</translation>
    </message>
    <message>
        <source>Transparent status bar</source>
        <translation>Przezroczysty pasek stanu</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Show small menu</source>
        <translation>Pokazuj małe menu</translation>
    </message>
    <message>
        <source>Movable small menu</source>
        <translation>Przesuwalne małe menu</translation>
    </message>
    <message>
        <source>Show big menu</source>
        <translation>Pokazuj duże menu</translation>
    </message>
    <message>
        <source>Speed charts</source>
        <translation>Wykresy prędkości</translation>
    </message>
    <message>
        <source>Speed chart&apos;s height</source>
        <translation>Wysokość wykresu prędkości</translation>
    </message>
    <message>
        <source>24 px</source>
        <translation>24 px</translation>
    </message>
    <message>
        <source>Download speed chart style</source>
        <translation>Styl wykresu prędkości pobierania</translation>
    </message>
    <message>
        <source>Show next to tabs</source>
        <translation>Pokazuj obok kart</translation>
    </message>
    <message>
        <source>Upload speed chart style</source>
        <translation>Styl wykresu prędkości wysyłania</translation>
    </message>
    <message>
        <source>Feed sources</source>
        <translation>Źródła kanałów</translation>
    </message>
    <message>
        <source>How does feeds work?
They are just URLs to websites which contains hashcodes.
If Zevra notice that there are new files added to that website, it will grab and download that files automatically.
Through the Windows integration, Zevra can check for new files even if Zevra isn&apos;t running.</source>
        <translation>Jak działają kanały?
To po prostu adresy stron internetowych, które zawierają hashcode’y.
Gdy Zevra zauważy, że na takiej stronie pojawiły się nowe pliki, sama je pobierze.
Dzięki integracji z systemem Zevra może sprawdzać nowe pliki, nawet gdy nie jest uruchomiona.</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Źródło</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktywny</translation>
    </message>
    <message>
        <source>Destination folder</source>
        <translation>Folder docelowy</translation>
    </message>
    <message>
        <source>Password to files</source>
        <translation>Hasło do plików</translation>
    </message>
    <message>
        <source>File filter</source>
        <translation>Filtr plików</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Sprawdzanie</translation>
    </message>
    <message>
        <source>Start download automatically</source>
        <translation>Automatycznie rozpoczynaj pobieranie</translation>
    </message>
    <message>
        <source>Check on application startup</source>
        <translation>Sprawdzaj przy uruchomieniu programu</translation>
    </message>
    <message>
        <source>Check every</source>
        <translation>Sprawdzaj co</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>godz.</translation>
    </message>
    <message>
        <source>Check in every</source>
        <translation>Sprawdzaj w dni:</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Poniedziałek</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Wtorek</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Środa</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Czwartek</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Piątek</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sobota</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Niedziela</translation>
    </message>
    <message>
        <source>at</source>
        <translation>o</translation>
    </message>
    <message>
        <source>Check on system startup</source>
        <translation>Sprawdzaj przy starcie systemu</translation>
    </message>
    <message>
        <source>Check on system idle</source>
        <translation>Sprawdzaj, gdy system jest bezczynny</translation>
    </message>
    <message>
        <source>Check for new files</source>
        <translation>Sprawdź nowe pliki</translation>
    </message>
    <message>
        <source>Automatic shutdown</source>
        <translation>Automatyczne wyłączanie</translation>
    </message>
    <message>
        <source>After downloading</source>
        <translation>Po pobraniu</translation>
    </message>
    <message>
        <source>Shutdown computer</source>
        <translation>Wyłącz komputer</translation>
    </message>
    <message>
        <source>Exit Zevra</source>
        <translation>Zamknij program Zevra</translation>
    </message>
    <message>
        <source>Restart computer</source>
        <translation>Uruchom ponownie komputer</translation>
    </message>
    <message>
        <source>Hibernate computer</source>
        <translation>Hibernuj komputer</translation>
    </message>
    <message>
        <source>Suspend computer</source>
        <translation>Uśpij komputer</translation>
    </message>
    <message>
        <source>Log off</source>
        <translation>Wyloguj</translation>
    </message>
    <message>
        <source>After uploading</source>
        <translation>Po wysłaniu</translation>
    </message>
    <message>
        <source>If both options are selected for &quot;all files&quot;, desired action will be executed after finishing all current and queued tasks</source>
        <translation>Jeśli obie opcje ustawiono na „wszystkich plików”, wybrana czynność zostanie wykonana po zakończeniu wszystkich bieżących i oczekujących w kolejce zadań</translation>
    </message>
</context>
<context>
    <name>ShowHashcode</name>
    <message>
        <source>Hashcode of file &quot;%1&quot;</source>
        <translation>Hashcode pliku „%1”</translation>
    </message>
    <message>
        <source>[Password hidden]</source>
        <translation>[Hasło ukryte]</translation>
    </message>
    <message>
        <source>Cannot save</source>
        <translation>Nie można zapisać</translation>
    </message>
    <message>
        <source>The file is being transferred; stop the transfer to save its hashcode.</source>
        <translation>Plik jest właśnie przesyłany; zatrzymaj transfer, aby zapisać jego hashcode.</translation>
    </message>
    <message>
        <source>This hashcode cannot be changed; files uploaded by older versions keep theirs.</source>
        <translation>Tego hashcode’u nie można zmienić; pliki wysłane starszymi wersjami zachowują swoje hashcode’y.</translation>
    </message>
    <message>
        <source>Hashcode saved</source>
        <translation>Zapisano hashcode</translation>
    </message>
    <message>
        <source>The transfer keeps its file name; the renamed file&apos;s hashcode is shown here for copying.</source>
        <translation>Transfer zachowuje nazwę pliku; hashcode pliku o zmienionej nazwie jest pokazany tutaj do skopiowania.</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Czy na pewno?</translation>
    </message>
    <message>
        <source>Do you really want to delete this file &lt;b&gt;from the server&lt;/b&gt;?&lt;b style=&quot;color:red&quot;&gt;You can&apos;t undo this operation!&lt;/b&gt;</source>
        <translation>Czy na pewno chcesz usunąć ten plik &lt;b&gt;z serwera&lt;/b&gt;?&lt;b style=&quot;color:red&quot;&gt;Tej operacji nie można cofnąć!&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Usuwanie</translation>
    </message>
    <message>
        <source>Enter deletion key&lt;br /&gt;&lt;br /&gt;&lt;em&gt;&lt;b&gt;Where is that key?&lt;/b&gt;&lt;br /&gt;Deletion key is in the .txt file generated on file upload.&lt;br /&gt;Files uploaded by Zevra below version 0.9 can&apos;t be deleted due to the security reasons. &lt;/em&gt;</source>
        <translation>Wpisz klucz usuwania&lt;br /&gt;&lt;br /&gt;&lt;em&gt;&lt;b&gt;Gdzie jest ten klucz?&lt;/b&gt;&lt;br /&gt;Klucz usuwania znajduje się w pliku .txt utworzonym przy wysyłaniu pliku.&lt;br /&gt;Plików wysłanych programem Zevra w wersji starszej niż 0.9 nie można usunąć ze względów bezpieczeństwa. &lt;/em&gt;</translation>
    </message>
    <message>
        <source>File has been removed</source>
        <translation>Plik został usunięty</translation>
    </message>
    <message>
        <source>File has been removed from server.</source>
        <translation>Plik został usunięty z serwera.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>Nie można połączyć się z serwerem!</translation>
    </message>
    <message>
        <source>Cannot delete this file!</source>
        <translation>Nie można usunąć tego pliku!</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Usuwanie...</translation>
    </message>
    <message>
        <source>The file is being deleted; its outcome shows when the server has answered.</source>
        <translation>Plik jest właśnie usuwany; wynik pojawi się, gdy serwer odpowie.</translation>
    </message>
    <message>
        <source>The server did not answer in time; the file may have been deleted.</source>
        <translation>Serwer nie odpowiedział na czas; plik mógł zostać usunięty.</translation>
    </message>
</context>
<context>
    <name>ShowHashcodeClass</name>
    <message>
        <source>Show hashcode</source>
        <translation>Pokaż hashcode</translation>
    </message>
    <message>
        <source>Hashcode</source>
        <translation>Hashcode</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edytuj</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Nazwa pliku:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Hasło:</translation>
    </message>
    <message>
        <source>Remove password</source>
        <translation>Usuń hasło</translation>
    </message>
    <message>
        <source>Delete from server</source>
        <translation>Usuń z serwera</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation>Kopiuj do schowka</translation>
    </message>
</context>
<context>
    <name>ShutdownWarning</name>
    <message>
        <source>Computer will be &lt;b&gt;shut down&lt;/b&gt;</source>
        <translation>Komputer zostanie &lt;b&gt;wyłączony&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Zevra&lt;/b&gt; will be &lt;b&gt;closed&lt;/b&gt;</source>
        <translation>Program &lt;b&gt;Zevra&lt;/b&gt; zostanie &lt;b&gt;zamknięty&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Computer will be &lt;b&gt;restarted&lt;/b&gt;</source>
        <translation>Komputer zostanie &lt;b&gt;uruchomiony ponownie&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Computer will be &lt;b&gt;hibernated&lt;/b&gt;</source>
        <translation>Komputer zostanie &lt;b&gt;zahibernowany&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Computer will be &lt;b&gt;suspended&lt;/b&gt;</source>
        <translation>Komputer zostanie &lt;b&gt;uśpiony&lt;/b&gt;</translation>
    </message>
    <message>
        <source>User will be &lt;b&gt;logged off&lt;/b&gt;</source>
        <translation>Użytkownik zostanie &lt;b&gt;wylogowany&lt;/b&gt;</translation>
    </message>
    <message>
        <source>File transfer has been finished. %1</source>
        <translation>Przesyłanie plików zostało zakończone. %1</translation>
    </message>
    <message>
        <source>Remaining: &lt;span style=&quot;font-size: 20px;&quot;&gt;%1&lt;/span&gt; s</source>
        <translation>Pozostało: &lt;span style=&quot;font-size: 20px;&quot;&gt;%1&lt;/span&gt; s</translation>
    </message>
</context>
<context>
    <name>ShutdownWarningClass</name>
    <message>
        <source>Warning!</source>
        <translation>Uwaga!</translation>
    </message>
    <message>
        <source>Automatic shutdown</source>
        <translation>Automatyczne wyłączanie</translation>
    </message>
    <message>
        <source>Execute now</source>
        <translation>Wykonaj teraz</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>Logging in...</source>
        <translation>Logowanie...</translation>
    </message>
    <message>
        <source>Checking updates...</source>
        <translation>Sprawdzanie aktualizacji...</translation>
    </message>
    <message>
        <source>New version is available!</source>
        <translation>Dostępna jest nowa wersja!</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Wczytywanie</translation>
    </message>
    <message>
        <source>Downloading update - %1%</source>
        <translation>Pobieranie aktualizacji - %1%</translation>
    </message>
    <message>
        <source>Loading interface...</source>
        <translation>Wczytywanie interfejsu...</translation>
    </message>
    <message>
        <source>Loading tasks...</source>
        <translation>Wczytywanie zadań...</translation>
    </message>
</context>
<context>
    <name>Task</name>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Connection lost... Reconnect in %1</source>
        <translation>Utracono połączenie... Ponowienie za %1</translation>
    </message>
    <message>
        <source>Pausing...</source>
        <translation>Wstrzymywanie...</translation>
    </message>
    <message>
        <source>Changing destination folder...</source>
        <translation>Zmiana folderu docelowego...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>Cannot move the file to new directory.</source>
        <translation>Nie można przenieść pliku do nowego folderu.</translation>
    </message>
    <message>
        <source>the file is still being moved</source>
        <translation>plik jest jeszcze przenoszony</translation>
    </message>
    <message>
        <source>Moving the file... %1%</source>
        <translation>Przenoszenie pliku... %1%</translation>
    </message>
    <message>
        <source>the folder was replaced since it was chosen</source>
        <translation>folder został zastąpiony innym od czasu wyboru</translation>
    </message>
    <message>
        <source>the file or its new name is taken</source>
        <translation>plik lub jego nowa nazwa są zajęte</translation>
    </message>
    <message>
        <source>the queue cannot be saved</source>
        <translation>nie można zapisać kolejki</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Usuwanie...</translation>
    </message>
    <message>
        <source>---</source>
        <translation>---</translation>
    </message>
    <message>
        <source>yyyy-MM-dd hh:mm:ss</source>
        <translation>yyyy-MM-dd hh:mm:ss</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Łączenie...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Wysyłanie...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Pobieranie...</translation>
    </message>
    <message>
        <source>Queueing...</source>
        <translation>Dodawanie do kolejki...</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>W kolejce</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Zakończone</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Wstrzymane</translation>
    </message>
    <message>
        <source>File &quot;%2&quot; has been %1</source>
        <translation>Plik „%2” został %1</translation>
    </message>
    <message>
        <source>uploaded</source>
        <translation>wysłany</translation>
    </message>
    <message>
        <source>downloaded</source>
        <translation>pobrany</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Pobieranie zakończone</translation>
    </message>
    <message>
        <source>Upload finished</source>
        <translation>Wysyłanie zakończone</translation>
    </message>
</context>
<context>
    <name>Tasks</name>
    <message>
        <source>Failed</source>
        <translation>Niepowodzenie</translation>
    </message>
</context>
<context>
    <name>Tools</name>
    <message>
        <source>Don&apos;t ask again</source>
        <translation>Nie pytaj ponownie</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Tak</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nie</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>PB</translation>
    </message>
    <message>
        <source>EB</source>
        <translation>EB</translation>
    </message>
    <message>
        <source>ZB</source>
        <translation>ZB</translation>
    </message>
    <message>
        <source>YB</source>
        <translation>YB</translation>
    </message>
</context>
<context>
    <name>TransferManager</name>
    <message>
        <source>the transfer stopped unexpectedly</source>
        <translation>przesyłanie nieoczekiwanie ustało</translation>
    </message>
    <message>
        <source>no answer from the service</source>
        <translation>brak odpowiedzi serwisu</translation>
    </message>
    <message>
        <source>Connection error%1.</source>
        <translation>Błąd połączenia%1.</translation>
    </message>
    <message>
        <source>Requested file doesn&apos;t exist.</source>
        <translation>Żądany plik nie istnieje.</translation>
    </message>
    <message>
        <source>File is incomplete!</source>
        <translation>Plik jest niekompletny!</translation>
    </message>
    <message>
        <source>Cannot open file on the remote server.</source>
        <translation>Nie można otworzyć pliku na zdalnym serwerze.</translation>
    </message>
    <message>
        <source>Cannot open file on local disk.</source>
        <translation>Nie można otworzyć pliku na dysku lokalnym.</translation>
    </message>
    <message>
        <source>Transfer error%1.</source>
        <translation>Błąd transferu%1.</translation>
    </message>
    <message>
        <source>Unknown error%1.</source>
        <translation>Nieznany błąd%1.</translation>
    </message>
    <message>
        <source>The hashcode is damaged.</source>
        <translation>Hashcode jest uszkodzony.</translation>
    </message>
    <message>
        <source>unreadable slot answer</source>
        <translation>nieczytelna odpowiedź o miejsce do pobierania</translation>
    </message>
    <message>
        <source>Awaiting %1...</source>
        <translation>Oczekiwanie %1...</translation>
    </message>
    <message>
        <source>Reconnect in %1</source>
        <translation>Ponowienie za %1</translation>
    </message>
    <message>
        <source>the transfer ended before the file was complete</source>
        <translation>transfer zakończył się przed ukończeniem pliku</translation>
    </message>
    <message>
        <source>Uploaded</source>
        <translation>Wysłano</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Pobrano</translation>
    </message>
</context>
<context>
    <name>UserAuth</name>
    <message>
        <source>Information</source>
        <translation>Informacja</translation>
    </message>
    <message>
        <source>The server did not answer in time</source>
        <translation>Serwer nie odpowiedział na czas</translation>
    </message>
    <message>
        <source>Could not connect to server. Try again in few minutes.</source>
        <translation>Nie można połączyć się z serwerem. Spróbuj ponownie za kilka minut.</translation>
    </message>
    <message>
        <source>Zevra server has not been found. Make sure that your internet connection is working properly.</source>
        <translation>Nie znaleziono serwera Zevra. Upewnij się, że połączenie z internetem działa prawidłowo.</translation>
    </message>
    <message>
        <source>Server error occurred: %1.</source>
        <translation>Wystąpił błąd serwera: %1.</translation>
    </message>
    <message>
        <source>Zevra server</source>
        <translation>Serwer Zevra</translation>
    </message>
</context>
<context>
    <name>ZFSProvider</name>
    <message>
        <source>the disk is full</source>
        <translation>dysk jest pełny</translation>
    </message>
    <message>
        <source>%1, folder %2</source>
        <translation>%1, folder %2</translation>
    </message>
    <message>
        <source>connection timed out</source>
        <translation>upłynął limit czasu połączenia</translation>
    </message>
    <message>
        <source>no server address</source>
        <translation>brak adresu serwera</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>serwer zamknął połączenie</translation>
    </message>
    <message>
        <source>the file&apos;s size has changed</source>
        <translation>rozmiar pliku się zmienił</translation>
    </message>
    <message>
        <source>unreadable reply</source>
        <translation>nieczytelna odpowiedź</translation>
    </message>
    <message>
        <source>invalid resume point</source>
        <translation>nieprawidłowy punkt wznowienia</translation>
    </message>
    <message>
        <source>invalid end of file</source>
        <translation>nieprawidłowy koniec pliku</translation>
    </message>
    <message>
        <source>the file name is taken</source>
        <translation>nazwa pliku jest zajęta</translation>
    </message>
    <message>
        <source>no answer from the file server</source>
        <translation>brak odpowiedzi serwera plików</translation>
    </message>
    <message>
        <source>an answer to another request</source>
        <translation>odpowiedź na inne żądanie</translation>
    </message>
    <message>
        <source>unknown answer %1</source>
        <translation>nieznana odpowiedź %1</translation>
    </message>
    <message>
        <source>the file changed during the upload</source>
        <translation>plik zmienił się podczas wysyłania</translation>
    </message>
    <message>
        <source>the file server kept none of the data sent</source>
        <translation>serwer plików nie zachował nic z wysłanych danych</translation>
    </message>
    <message>
        <source>Chosen folder replaced</source>
        <translation>Wybrany folder zastąpiony</translation>
    </message>
</context>
<context>
    <name>Zevra</name>
    <message>
        <source>Hashcodes</source>
        <translation>Hashcode’y</translation>
    </message>
    <message>
        <source>Unknown link</source>
        <translation>Nieznany odnośnik</translation>
    </message>
    <message>
        <source>Zevra cannot act on &quot;%1&quot;: it names nothing Zevra knows.</source>
        <translation>Zevra nie może obsłużyć „%1”: nie wskazuje niczego, co Zevra zna.</translation>
    </message>
    <message numerus="yes">
        <source>Only the first %n hashcodes of the text were taken.</source>
        <translation>
            <numerusform>Z tekstu wzięto tylko pierwszy %n hashcode.</numerusform>
            <numerusform>Z tekstu wzięto tylko pierwsze %n hashcode’y.</numerusform>
            <numerusform>Z tekstu wzięto tylko pierwszych %n hashcode’ów.</numerusform>
        </translation>
    </message>
    <message>
        <source>Zevra is running but did not answer in time. It may still act on the message when it responds; do not send it again.</source>
        <translation>Program Zevra działa, ale nie odpowiedział na czas. Może jeszcze wykonać polecenie, gdy zacznie odpowiadać; nie wysyłaj go ponownie.</translation>
    </message>
    <message>
        <source>Zevra is already running</source>
        <translation>Program Zevra jest już uruchomiony</translation>
    </message>
    <message>
        <source>Zevra is already running. Do you want to start another instance anyway?</source>
        <translation>Program Zevra jest już uruchomiony. Czy mimo to chcesz uruchomić kolejną kopię?</translation>
    </message>
    <message>
        <source>You ran out of transfer and download bandwidth has been limited. Transfer renews daily at 00:00, but you can buy additional transfer packages at </source>
        <translation>Wyczerpał się Twój transfer, więc prędkość pobierania została ograniczona. Transfer odnawia się codziennie o 00:00, ale dodatkowe pakiety transferu możesz kupić w serwisie </translation>
    </message>
    <message>
        <source>Main menu</source>
        <translation>Menu główne</translation>
    </message>
    <message>
        <source>Small menu</source>
        <translation>Małe menu</translation>
    </message>
    <message>
        <source>Download bandwidth chart</source>
        <translation>Wykres prędkości pobierania</translation>
    </message>
    <message>
        <source>Upload bandwidth chart</source>
        <translation>Wykres prędkości wysyłania</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stan</translation>
    </message>
    <message>
        <source>off</source>
        <translation>wyłączony</translation>
    </message>
    <message>
        <source> KB/s</source>
        <translation> KB/s</translation>
    </message>
    <message>
        <source>Look for hashcode in clipboard</source>
        <translation>Szukaj hashcode’ów w schowku</translation>
    </message>
    <message>
        <source>Download bandwidth is limited for free account. If you want to download files with no limits, buy premium account at </source>
        <translation>Prędkość pobierania na darmowym koncie jest ograniczona. Jeśli chcesz pobierać pliki bez ograniczeń, kup konto premium w serwisie </translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Pobierane</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Pobrano</translation>
    </message>
    <message>
        <source>Uploads</source>
        <translation>Wysyłane</translation>
    </message>
    <message>
        <source>Uploaded</source>
        <translation>Wysłano</translation>
    </message>
    <message>
        <source>Closing</source>
        <translation>Zamykanie</translation>
    </message>
    <message>
        <source>Do you really want to close the application?</source>
        <translation>Czy na pewno chcesz zamknąć program?</translation>
    </message>
    <message>
        <source>Error!</source>
        <translation>Błąd!</translation>
    </message>
    <message>
        <source>Somebody just logged in to this account from another computer and this instance can&apos;t stay running and application will be closed.
Make sure nobody knows your password. If this problem will keep occuring contact us at </source>
        <translation>Ktoś właśnie zalogował się na to konto z innego komputera, więc ta kopia programu nie może dalej działać i zostanie zamknięta.
Upewnij się, że nikt nie zna Twojego hasła. Jeśli ten problem będzie się powtarzał, skontaktuj się z nami pod adresem </translation>
    </message>
    <message>
        <source>Use login and password from </source>
        <translation>Użyj loginu i hasła z serwisu </translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message>
        <source>Remind password</source>
        <translation>Przypomnij hasło</translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Zarejestruj się</translation>
    </message>
    <message>
        <source>Remember password?</source>
        <translation>Zapamiętać hasło?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Nieznany błąd</translation>
    </message>
    <message>
        <source>Unknown error occurred. Try again in few minutes.</source>
        <translation>Wystąpił nieznany błąd. Spróbuj ponownie za kilka minut.</translation>
    </message>
    <message>
        <source>Logged in successfully as free account. Free account has bandwidth limit and you can download only one file at once. &lt;br /&gt;If you want to download files with no limits, buy premium account at </source>
        <translation>Zalogowano na darmowe konto. Darmowe konto ma ograniczoną prędkość i pozwala pobierać tylko jeden plik naraz. &lt;br /&gt;Jeśli chcesz pobierać pliki bez ograniczeń, kup konto premium w serwisie </translation>
    </message>
    <message>
        <source>Logged in successfully. Premium account expires after &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;.&lt;br /&gt;Happy file-sharing!</source>
        <translation>Zalogowano. Konto premium jest ważne do &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;.&lt;br /&gt;Udanej wymiany plików!</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>Logged in successfully. You have &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt; transfer left.&lt;br /&gt;Happy file-sharing!</source>
        <translation>Zalogowano. Pozostało Ci &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt; transferu.&lt;br /&gt;Udanej wymiany plików!</translation>
    </message>
    <message>
        <source>Logged in successfully</source>
        <translation>Zalogowano</translation>
    </message>
    <message>
        <source>Enter login and password</source>
        <translation>Wpisz login i hasło</translation>
    </message>
    <message>
        <source>Both fields must be filled!</source>
        <translation>Oba pola muszą być wypełnione!</translation>
    </message>
    <message>
        <source>Incorrect login</source>
        <translation>Nieprawidłowy login</translation>
    </message>
    <message>
        <source>Username not found in our database.</source>
        <translation>Nie znaleziono takiego użytkownika w naszej bazie.</translation>
    </message>
    <message>
        <source>Incorrect login or password</source>
        <translation>Nieprawidłowy login lub hasło</translation>
    </message>
    <message>
        <source>Login and password doesn&apos;t match.</source>
        <translation>Login i hasło nie pasują do siebie.</translation>
    </message>
    <message>
        <source>Server unavailable</source>
        <translation>Serwer niedostępny</translation>
    </message>
    <message>
        <source>Zevra&apos;s servers are being maintenanced. They will be online as soon as possible. Please be patient.</source>
        <translation>Trwają prace konserwacyjne serwerów Zevra. Serwery wrócą do działania najszybciej, jak to możliwe. Prosimy o cierpliwość.</translation>
    </message>
    <message>
        <source>Too many users on this account.</source>
        <translation>Zbyt wielu użytkowników na tym koncie.</translation>
    </message>
    <message>
        <source>Maximum number of users logged in simultaneously to this account has been exceed. In order to login from this computer, all other users has to be logged out. Do you want to do that?</source>
        <translation>Przekroczono największą liczbę użytkowników zalogowanych jednocześnie na to konto. Aby zalogować się z tego komputera, trzeba wylogować wszystkich pozostałych użytkowników. Czy chcesz to zrobić?</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>[D: %1/s</source>
        <translation>[P: %1/s</translation>
    </message>
    <message>
        <source> | U: %1/s</source>
        <translation> | W: %1/s</translation>
    </message>
    <message>
        <source>] </source>
        <translation>] </translation>
    </message>
    <message>
        <source>[U: %1/s</source>
        <translation>[W: %1/s</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 plików</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 pliku</translation>
    </message>
    <message>
        <source>all files</source>
        <translation>wszystkich plików</translation>
    </message>
    <message>
        <source>shutdown computer.</source>
        <translation>wyłącz komputer.</translation>
    </message>
    <message>
        <source>close Zevra.</source>
        <translation>zamknij program Zevra.</translation>
    </message>
    <message>
        <source>restart computer.</source>
        <translation>uruchom ponownie komputer.</translation>
    </message>
    <message>
        <source>hibernate computer.</source>
        <translation>hibernuj komputer.</translation>
    </message>
    <message>
        <source>suspend computer.</source>
        <translation>uśpij komputer.</translation>
    </message>
    <message>
        <source>log off.</source>
        <translation>wyloguj.</translation>
    </message>
    <message>
        <source>upload</source>
        <comment>shutdown</comment>
        <translation>wysłaniu</translation>
    </message>
    <message>
        <source>download</source>
        <comment>shutdown</comment>
        <translation>pobraniu</translation>
    </message>
    <message>
        <source>After %1 %2 %3</source>
        <translation>Po %1 %2: %3</translation>
    </message>
    <message>
        <source>%1 speed limit:</source>
        <translation>Limit %1:</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>wysyłania</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>pobierania</translation>
    </message>
    <message>
        <source>Transfer left: &lt;b style=&quot;color: %1;&quot;&gt;%2&lt;/b&gt;</source>
        <translation>Pozostały transfer: &lt;b style=&quot;color: %1;&quot;&gt;%2&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Collected points: &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;</source>
        <translation>Zebrane punkty: &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Premium account expires: &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;&lt;br /&gt;</source>
        <translation>Konto premium wygasa: &lt;b style=&quot;color: green;&quot;&gt;%1&lt;/b&gt;&lt;br /&gt;</translation>
    </message>
    <message>
        <source>Free account</source>
        <translation>Darmowe konto</translation>
    </message>
    <message>
        <source>Limited account</source>
        <translation>Konto z ograniczeniami</translation>
    </message>
    <message>
        <source>Uploaded: </source>
        <translation>Wysłane: </translation>
    </message>
    <message>
        <source>Downloaded: </source>
        <translation>Pobrane: </translation>
    </message>
    <message>
        <source>Files in queue: </source>
        <translation>Pliki w kolejce: </translation>
    </message>
    <message>
        <source>Selected files: </source>
        <translation>Zaznaczone pliki: </translation>
    </message>
    <message>
        <source>%1 speed: %2/s</source>
        <translation>Prędkość %1: %2/s</translation>
    </message>
    <message>
        <source>Remaining: </source>
        <translation>Pozostało: </translation>
    </message>
    <message>
        <source>Limit:</source>
        <translation>Limit:</translation>
    </message>
    <message>
        <source>Speed: %1</source>
        <translation>Prędkość: %1</translation>
    </message>
    <message>
        <source>Left: %1</source>
        <translation>Zostało: %1</translation>
    </message>
    <message>
        <source>Queued: %1 (%2)</source>
        <translation>W kolejce: %1 (%2)</translation>
    </message>
    <message>
        <source>Queued: %1</source>
        <translation>W kolejce: %1</translation>
    </message>
    <message>
        <source>Selected: %1 (%2)</source>
        <translation>Zaznaczone: %1 (%2)</translation>
    </message>
    <message>
        <source>Selected: %1</source>
        <translation>Zaznaczone: %1</translation>
    </message>
    <message>
        <source>Uploaded: %1</source>
        <translation>Wysłane: %1</translation>
    </message>
    <message>
        <source>Downloaded: %1</source>
        <translation>Pobrane: %1</translation>
    </message>
    <message>
        <source>Free account has download speed limit. If you want to download files without limits, buy premium account at </source>
        <translation>Darmowe konto ma ograniczoną prędkość pobierania. Jeśli chcesz pobierać pliki bez ograniczeń, kup konto premium w serwisie </translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualizacja</translation>
    </message>
    <message>
        <source>The new version of Zevra could not be downloaded. This version starts instead.</source>
        <translation>Nie udało się pobrać nowej wersji programu Zevra. Zamiast niej uruchomi się ta wersja.</translation>
    </message>
    <message>
        <source>The new version of Zevra could not be started. This version starts instead.</source>
        <translation>Nie udało się uruchomić nowej wersji programu Zevra. Zamiast niej uruchomi się ta wersja.</translation>
    </message>
    <message>
        <source>Zevra %1 is available, but this copy cannot update itself. This version starts instead.</source>
        <translation>Dostępna jest wersja %1 programu Zevra, ale ta kopia nie może się sama zaktualizować. Zamiast niej uruchomi się ta wersja.</translation>
    </message>
    <message>
        <source>Limit</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Confirm deletion</source>
        <translation>Potwierdź usunięcie</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>i jeszcze %n</numerusform>
            <numerusform>i jeszcze %n</numerusform>
            <numerusform>i jeszcze %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Do you really want to remove following files:
%1?</source>
        <translation>Czy na pewno chcesz usunąć następujące pliki:
%1?</translation>
    </message>
    <message>
        <source>Do you really want to remove %1?</source>
        <translation>Czy na pewno chcesz usunąć %1?</translation>
    </message>
    <message>
        <source>Select destination directory</source>
        <translation>Wybierz folder docelowy</translation>
    </message>
    <message>
        <source>Show/edit hashcode</source>
        <translation>Pokaż/edytuj hashcode</translation>
    </message>
    <message>
        <source>Show hashcode</source>
        <translation>Pokaż hashcode</translation>
    </message>
    <message>
        <source>From list</source>
        <translation>Z listy</translation>
    </message>
    <message>
        <source>Invalid hashcode!</source>
        <translation>Nieprawidłowy hashcode!</translation>
    </message>
    <message>
        <source>Cannot download this file!</source>
        <translation>Nie można pobrać tego pliku!</translation>
    </message>
    <message>
        <source>Free accounts users can %1 only one file simultaneously. Buy premium account at %2 to %1 more files simultaneously.</source>
        <translation>Użytkownicy darmowych kont mogą %1 tylko jeden plik naraz. Kup konto premium w serwisie %2, aby %1 więcej plików naraz.</translation>
    </message>
    <message>
        <source>download</source>
        <comment>limit2</comment>
        <translation>pobierać</translation>
    </message>
    <message>
        <source>You can %1 max. %2 %3 at once.</source>
        <translation>Możesz naraz %1 najwyżej %2 %3.</translation>
    </message>
    <message>
        <source>download</source>
        <comment>limit</comment>
        <translation>pobierać</translation>
    </message>
    <message>
        <source>upload</source>
        <comment>limit</comment>
        <translation>wysyłać</translation>
    </message>
    <message>
        <source>files</source>
        <translation>plików</translation>
    </message>
    <message>
        <source>files</source>
        <comment>5</comment>
        <translation>plików</translation>
    </message>
    <message>
        <source>Select file to upload</source>
        <translation>Wybierz plik do wysłania</translation>
    </message>
    <message>
        <source>File is too big!</source>
        <translation>Plik jest za duży!</translation>
    </message>
    <message>
        <source>Cannot upload.</source>
        <translation>Nie można wysłać.</translation>
    </message>
</context>
<context>
    <name>ZevraClass</name>
    <message>
        <source>Zevra</source>
        <translation>Zevra</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Rozmiar</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Pobrano</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Prędkość</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Postęp</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stan</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Pozostało</translation>
    </message>
    <message>
        <source>Uploaded</source>
        <translation>Wysłano</translation>
    </message>
    <message>
        <source>Downloaded in</source>
        <translation>Czas pobierania</translation>
    </message>
    <message>
        <source>Avg. speed</source>
        <translation>Śr. prędkość</translation>
    </message>
    <message>
        <source>Downloaded on</source>
        <translation>Data pobrania</translation>
    </message>
    <message>
        <source>Downloaded to</source>
        <translation>Pobrano do</translation>
    </message>
    <message>
        <source>Uploaded in</source>
        <translation>Czas wysyłania</translation>
    </message>
    <message>
        <source>Uploaded on</source>
        <translation>Data wysłania</translation>
    </message>
    <message>
        <source>Hashcode</source>
        <translation>Hashcode</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Pasek narzędzi</translation>
    </message>
    <message>
        <source>Download file</source>
        <translation>Pobierz plik</translation>
    </message>
    <message>
        <source>Upload file</source>
        <translation>Wyślij plik</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Wznów</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Wstrzymaj</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Delete from list</source>
        <translation>Usuń z listy</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>Show hashcode</source>
        <translation>Pokaż hashcode</translation>
    </message>
    <message>
        <source>Remove all finished</source>
        <translation>Usuń wszystkie zakończone</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Zakończ</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Przywróć</translation>
    </message>
    <message>
        <source>Move to queue</source>
        <translation>Przenieś do kolejki</translation>
    </message>
    <message>
        <source>Open download folder</source>
        <translation>Otwórz folder pobierania</translation>
    </message>
    <message>
        <source>Open uploads folder</source>
        <translation>Otwórz folder wysyłania</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informacje</translation>
    </message>
    <message>
        <source>Moderator panel</source>
        <translation>Panel moderatora</translation>
    </message>
    <message>
        <source>Change destination folder</source>
        <translation>Zmień folder docelowy</translation>
    </message>
    <message>
        <source>Add transfer</source>
        <translation>Dodaj transfer</translation>
    </message>
    <message>
        <source>From list and disk</source>
        <translation>Z listy i z dysku</translation>
    </message>
    <message>
        <source>Delete from disk</source>
        <translation>Usuń z dysku</translation>
    </message>
    <message>
        <source>Account Information</source>
        <translation>Informacje o koncie</translation>
    </message>
    <message>
        <source>Moderate</source>
        <translation>Moderuj</translation>
    </message>
</context>
<context>
    <name>ZevraHostClient</name>
    <message>
        <source>The connection timed out</source>
        <translation>Upłynął limit czasu połączenia</translation>
    </message>
    <message>
        <source>The proxy sent no proper reply</source>
        <translation>Serwer proxy nie odesłał prawidłowej odpowiedzi</translation>
    </message>
    <message>
        <source>The proxy refused the connection: %1</source>
        <translation>Serwer proxy odrzucił połączenie: %1</translation>
    </message>
</context>
</TS>
