<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Configure</name>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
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
        <source>&amp;Networks the launch monitor sees:</source>
        <translation>&amp;Netzwerke, die der Launch-Monitor sieht:</translation>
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
        <source>&amp;Connect to Wi-Fi</source>
        <translation>Mit WLAN &amp;verbinden</translation>
    </message>
    <message>
        <source>Ask the launch monitor to look for Wi-Fi networks again</source>
        <translation>Den Launch-Monitor erneut nach WLAN-Netzwerken suchen lassen</translation>
    </message>
    <message>
        <source>Scan &amp;again</source>
        <translation>&amp;Erneut suchen</translation>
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
        <source>&amp;Start discovery</source>
        <translation>&amp;Suche starten</translation>
    </message>
    <message>
        <source>&amp;Pair and configure</source>
        <translation>&amp;Koppeln und einrichten</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Launch monitors</source>
        <translation>Launch-Monitore</translation>
    </message>
</context>
<context>
    <name>app::Program</name>
    <message>
        <source>Use the built-in simulated launch monitors instead of Bluetooth.</source>
        <translation>Die eingebauten simulierten Launch-Monitore statt Bluetooth verwenden.</translation>
    </message>
    <message>
        <source>With --simulate: a venue of &lt;count&gt; launch monitors instead of the demo&apos;s.</source>
        <translation>Mit --simulate: eine Anlage mit &lt;anzahl&gt; Launch-Monitoren statt der Demo-Geräte.</translation>
    </message>
    <message>
        <source>count</source>
        <translation>anzahl</translation>
    </message>
    <message>
        <source>Show the window in &lt;language&gt; (for example de or en) instead of the system&apos;s language.</source>
        <translation>Das Fenster in &lt;sprache&gt; (zum Beispiel de oder en) statt in der Sprache des Systems zeigen.</translation>
    </message>
    <message>
        <source>language</source>
        <translation>sprache</translation>
    </message>
    <message>
        <source>Print the log of every qxprov category (the GATT trace among them).</source>
        <translation>Das Protokoll aller qxprov-Kategorien ausgeben (darunter die GATT-Aufzeichnung).</translation>
    </message>
    <message>
        <source>Puts a launch monitor on a Wi-Fi network over Bluetooth LE.</source>
        <translation>Bringt einen Launch-Monitor über Bluetooth LE in ein WLAN.</translation>
    </message>
    <message>
        <source>No display was found: qxprov shows a window and needs a graphical session. Start it from a desktop session, set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display, or give it a virtual one: xvfb-run -a qxprov --simulate (Debian package xvfb).</source>
        <translation>Keine Anzeige gefunden: qxprov zeigt ein Fenster und braucht eine grafische Sitzung. Starten Sie es aus einer Desktop-Sitzung, setzen Sie DISPLAY (X11) oder WAYLAND_DISPLAY (Wayland) auf eine laufende Anzeige oder geben Sie ihm eine virtuelle: xvfb-run -a qxprov --simulate (Debian-Paket xvfb).</translation>
    </message>
    <message>
        <source>Start with --simulate to use the simulated launch monitors.</source>
        <translation>Starten Sie mit --simulate, um die simulierten Launch-Monitore zu verwenden.</translation>
    </message>
    <message>
        <source>--venue takes a count of launch monitors from 1 to %1 and needs --simulate.</source>
        <translation>--venue erwartet eine Anzahl von Launch-Monitoren von 1 bis %1 und braucht --simulate.</translation>
    </message>
    <message>
        <source>The Bluetooth backend could not be loaded: %1.</source>
        <translation>Die Bluetooth-Anbindung ließ sich nicht laden: %1.</translation>
    </message>
</context>
<context>
    <name>models::DeviceListModel</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>paired</source>
        <translation>gekoppelt</translation>
    </message>
    <message>
        <source>not paired</source>
        <translation>nicht gekoppelt</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>verbunden</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>nicht verbunden</translation>
    </message>
    <message>
        <source>connectable</source>
        <translation>verbindbar</translation>
    </message>
    <message>
        <source>not connectable</source>
        <translation>nicht verbindbar</translation>
    </message>
</context>
<context>
    <name>models::NetworkListModel</name>
    <message>
        <source>, signal %1 of 5 bars</source>
        <translation>, Signal %1 von 5 Balken</translation>
    </message>
</context>
<context>
    <name>pages::Configure</name>
    <message>
        <source>Connecting to Bluetooth...</source>
        <translation>Verbindung über Bluetooth wird hergestellt...</translation>
    </message>
    <message>
        <source>Error: Unable to reset app state</source>
        <translation>Fehler: Der Zustand der Anwendung lässt sich nicht zurücksetzen</translation>
    </message>
    <message>
        <source>No launch monitor was chosen. Go back and pick one.</source>
        <translation>Es wurde kein Launch-Monitor gewählt. Gehen Sie zurück und wählen Sie einen.</translation>
    </message>
</context>
<context>
    <name>pages::Discover</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Paired: %1    Connected: %2    Connectable: %3</source>
        <translation>Gekoppelt: %1    Verbunden: %2    Verbindbar: %3</translation>
    </message>
    <message>
        <source>True</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>False</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>&amp;Start discovery</source>
        <translation>&amp;Suche starten</translation>
    </message>
    <message>
        <source>Device watcher stopped.</source>
        <translation>Gerätesuche beendet.</translation>
    </message>
    <message>
        <source>%1 devices found. Enumeration completed.</source>
        <translation>%1 Geräte gefunden. Suche abgeschlossen.</translation>
    </message>
    <message>
        <source>No longer watching for devices.</source>
        <translation>Es wird nicht mehr nach Geräten gesucht.</translation>
    </message>
    <message>
        <source>&amp;Stop discovery</source>
        <translation>Suche &amp;beenden</translation>
    </message>
    <message>
        <source>Device watcher started.</source>
        <translation>Gerätesuche gestartet.</translation>
    </message>
    <message>
        <source>Device not connectable.</source>
        <translation>Das Gerät ist nicht verbindbar.</translation>
    </message>
    <message>
        <source>Pairing started. Please wait...</source>
        <translation>Kopplung gestartet. Bitte warten...</translation>
    </message>
    <message>
        <source>Pairing result = %1</source>
        <translation>Ergebnis der Kopplung = %1</translation>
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
    <message>
        <source>No device selected</source>
        <translation>Kein Gerät ausgewählt</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>No Bluetooth backend is available.</source>
        <translation>Es ist keine Bluetooth-Anbindung verfügbar.</translation>
    </message>
    <message>
        <source>Error 0x%1</source>
        <translation>Fehler 0x%1</translation>
    </message>
    <message>
        <source>Unexpected failure</source>
        <translation>Unerwarteter Fehler</translation>
    </message>
</context>
<context>
    <name>protocol</name>
    <message>
        <source>None</source>
        <translation>Offen</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindet</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Failed to Connect</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>provisioning::Session</name>
    <message>
        <source>Connecting to Bluetooth...</source>
        <translation>Verbindung über Bluetooth wird hergestellt...</translation>
    </message>
    <message>
        <source>Error: Unable to reset state, try again.</source>
        <translation>Fehler: Der Zustand lässt sich nicht zurücksetzen, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Failed to connect to device.</source>
        <translation>Die Verbindung zum Gerät ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Bluetooth radio is not on.</source>
        <translation>Bluetooth ist nicht eingeschaltet.</translation>
    </message>
    <message>
        <source>Device unreachable: %1</source>
        <translation>Gerät nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>Device unreachable</source>
        <translation>Gerät nicht erreichbar</translation>
    </message>
    <message>
        <source>Restricted service. Can&apos;t read characteristics: %1</source>
        <translation>Eingeschränkter Dienst. Die Merkmale lassen sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>This device is not a launch monitor.</source>
        <translation>Dieses Gerät ist kein Launch-Monitor.</translation>
    </message>
    <message>
        <source>Error accessing service.</source>
        <translation>Fehler beim Zugriff auf den Dienst.</translation>
    </message>
    <message>
        <source>Could not get characteristis</source>
        <translation>Die Merkmale ließen sich nicht abrufen</translation>
    </message>
    <message>
        <source>Read failed: %1</source>
        <translation>Lesen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Cannot get WIFI Status characteristic</source>
        <translation>Das Merkmal WLAN-Status lässt sich nicht abrufen</translation>
    </message>
    <message>
        <source>Cannot get WIFI Scanner AP List characteristic</source>
        <translation>Das Merkmal WLAN-Zugangspunktliste lässt sich nicht abrufen</translation>
    </message>
    <message>
        <source>Cannot get WIFI Scanner State characteristic</source>
        <translation>Das Merkmal WLAN-Suchstatus lässt sich nicht abrufen</translation>
    </message>
    <message>
        <source>Cannot get WIFI Config characteristic</source>
        <translation>Das Merkmal WLAN-Konfiguration lässt sich nicht abrufen</translation>
    </message>
    <message>
        <source>Successfully subscribed for value changes</source>
        <translation>Wertänderungen erfolgreich abonniert</translation>
    </message>
    <message>
        <source>Error registering for value changes: %1</source>
        <translation>Fehler beim Abonnieren der Wertänderungen: %1</translation>
    </message>
    <message>
        <source>The launch monitor disconnected.</source>
        <translation>Der Launch-Monitor hat die Verbindung getrennt.</translation>
    </message>
    <message>
        <source>Could not parse launch monitor connection status</source>
        <translation>Der Verbindungsstatus des Launch-Monitors ist unlesbar</translation>
    </message>
    <message>
        <source>Could not parse battery level</source>
        <translation>Der Akkustand ist unlesbar</translation>
    </message>
    <message>
        <source>Device scanning WIFI...</source>
        <translation>Gerät sucht WLAN...</translation>
    </message>
    <message>
        <source>Device scanned WIFI...</source>
        <translation>Gerät hat WLAN gesucht...</translation>
    </message>
    <message>
        <source>Device failed to scan WIFI...</source>
        <translation>Gerät konnte kein WLAN suchen...</translation>
    </message>
    <message>
        <source>Could not read the network list: the launch monitor has none.</source>
        <translation>Die Netzwerkliste ließ sich nicht lesen: Der Launch-Monitor hat keine.</translation>
    </message>
    <message>
        <source>Could not read the network list: %1</source>
        <translation>Die Netzwerkliste ließ sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>The launch monitor found no networks.</source>
        <translation>Der Launch-Monitor hat keine Netzwerke gefunden.</translation>
    </message>
    <message>
        <source>Write WIFI Scan State succeeded</source>
        <translation>WLAN-Suchstatus erfolgreich geschrieben</translation>
    </message>
    <message>
        <source>Write WIFI Scan State failed: %1</source>
        <translation>Schreiben des WLAN-Suchstatus fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The launch monitor did not report a scan result.</source>
        <translation>Der Launch-Monitor hat kein Suchergebnis gemeldet.</translation>
    </message>
    <message>
        <source>Connecting to WIFI...</source>
        <translation>Verbindung mit dem WLAN wird hergestellt...</translation>
    </message>
    <message>
        <source>The launch monitor is not connected.</source>
        <translation>Der Launch-Monitor ist nicht verbunden.</translation>
    </message>
    <message>
        <source>Successfully wrote value to device</source>
        <translation>Wert erfolgreich auf das Gerät geschrieben</translation>
    </message>
    <message>
        <source>Write failed: %1</source>
        <translation>Schreiben fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The launch monitor did not report a result.</source>
        <translation>Der Launch-Monitor hat kein Ergebnis gemeldet.</translation>
    </message>
</context>
<context>
    <name>qtbt::QtBluetooth</name>
    <message>
        <source>No Bluetooth adapter was found.</source>
        <translation>Es wurde kein Bluetooth-Adapter gefunden.</translation>
    </message>
    <message>
        <source>Bluetooth radio is not on.</source>
        <translation>Bluetooth ist nicht eingeschaltet.</translation>
    </message>
    <message>
        <source>The device requires authorization.</source>
        <translation>Das Gerät verlangt eine Autorisierung.</translation>
    </message>
    <message>
        <source>The Bluetooth adapter is not available.</source>
        <translation>Der Bluetooth-Adapter ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>The attribute cannot be written.</source>
        <translation>Das Attribut kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The value is longer than an attribute can hold.</source>
        <translation>Der Wert ist länger, als ein Attribut fassen kann.</translation>
    </message>
</context>
</TS>
