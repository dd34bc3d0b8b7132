<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Configure</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Back to the list of launch monitors</source>
        <translation>Zurück zur Liste der Launch-Monitore</translation>
    </message>
    <message>
        <source>Put your launch monitor on Wi-Fi</source>
        <translation>Launch-Monitor ins WLAN bringen</translation>
    </message>
    <message>
        <source>Launch monitor:</source>
        <translation>Launch-Monitor:</translation>
    </message>
    <message>
        <source>Wi-Fi status:</source>
        <translation>WLAN-Status:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Akku:</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Networks the launch monitor sees:</source>
        <translation>Netzwerke, die der Launch-Monitor sieht:</translation>
    </message>
    <message>
        <source>Wi-Fi networks</source>
        <translation>WLAN-Netzwerke</translation>
    </message>
    <message>
        <source>Network:</source>
        <translation>Netzwerk:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message>
        <source>&amp;Show password</source>
        <translation>Passwort &amp;anzeigen</translation>
    </message>
    <message>
        <source>Connect to Wi-Fi</source>
        <translation>Mit WLAN verbinden</translation>
    </message>
</context>
<context>
    <name>Discover</name>
    <message>
        <source>Find your launch monitor</source>
        <translation>Launch-Monitor suchen</translation>
    </message>
    <message>
        <source>Switch the launch monitor on and start discovery. Launch monitors show up with a name containing QX; select yours and press Pair and configure.</source>
        <translation>Schalten Sie den Launch-Monitor ein und starten Sie die Suche. Launch-Monitore erscheinen mit einem Namen, der QX enthält; wählen Sie Ihren aus und drücken Sie Koppeln und einrichten.</translation>
    </message>
    <message>
        <source>Start discovery</source>
        <translation>Suche starten</translation>
    </message>
    <message>
        <source>Pair and configure</source>
        <translation>Koppeln und einrichten</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
</context>
<context>
    <name>pages::MainPage</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Save &amp;diagnostics…</source>
        <translation>&amp;Diagnose speichern…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Save diagnostics</source>
        <translation>Diagnose speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Diagnostics could not be saved to %1: %2</source>
        <translation>Die Diagnose konnte nicht unter %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Diagnostics saved to %1.</source>
        <translation>Diagnose unter %1 gespeichert.</translation>
    </message>
</context>
</TS>
