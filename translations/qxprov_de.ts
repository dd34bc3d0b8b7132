<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Configure</name>
    <message>
        <source>Joined network:</source>
        <translation>Verbundenes WLAN:</translation>
    </message>
    <message>
        <source>&amp;Other network…</source>
        <translation>&amp;Anderes WLAN …</translation>
    </message>
    <message>
        <source>Join a network the launch monitor does not list, by its name</source>
        <translation>Einem WLAN beitreten, das der Launch-Monitor nicht anzeigt, über seinen Namen</translation>
    </message>
    <message>
        <source>Network &amp;name:</source>
        <translation>WLAN-&amp;Name:</translation>
    </message>
    <message>
        <source>Securit&amp;y:</source>
        <translation>Sicherhei&amp;t:</translation>
    </message>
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
        <translation>Bitte warten</translation>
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
        <translation>Bitte warten</translation>
    </message>
    <message>
        <source>Launch monitors</source>
        <translation>Launch-Monitore</translation>
    </message>
    <message>
        <source>Set up se&amp;veral…</source>
        <translation>Me&amp;hrere einrichten…</translation>
    </message>
    <message>
        <source>Put several launch monitors on one network at once</source>
        <translation>Mehrere Launch-Monitore auf einmal in ein Netzwerk bringen</translation>
    </message>
</context>
<context>
    <name>Venue</name>
    <message>
        <source>Set up several launch monitors</source>
        <translation>Mehrere Launch-Monitore einrichten</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Back to the list of launch monitors</source>
        <translation>Zurück zur Liste der Launch-Monitore</translation>
    </message>
    <message>
        <source>Find the launch monitors, tick those to set up, pick the network they all join and type its password once.</source>
        <translation>Suchen Sie die Launch-Monitore, haken Sie die einzurichtenden an, wählen Sie das Netzwerk, in das alle sollen, und geben Sie sein Passwort einmal ein.</translation>
    </message>
    <message>
        <source>&amp;Start discovery</source>
        <translation>&amp;Suche starten</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Launch monitors to set up</source>
        <translation>Einzurichtende Launch-Monitore</translation>
    </message>
    <message>
        <source>&amp;Network:</source>
        <translation>&amp;Netzwerk:</translation>
    </message>
    <message>
        <source>&amp;List networks</source>
        <translation>Netzwerke a&amp;uflisten</translation>
    </message>
    <message>
        <source>Ask the first ticked launch monitor which networks it sees</source>
        <translation>Den ersten angehakten Launch-Monitor fragen, welche Netzwerke er sieht</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>At &amp;once:</source>
        <translation>&amp;Gleichzeitig:</translation>
    </message>
    <message>
        <source>How many launch monitors are set up at the same time</source>
        <translation>Wie viele Launch-Monitore gleichzeitig eingerichtet werden</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>Sto&amp;pp</translation>
    </message>
    <message>
        <source>&amp;Retry failed</source>
        <translation>Fehlgeschlagene e&amp;rneut versuchen</translation>
    </message>
    <message>
        <source>Save r&amp;eport…</source>
        <translation>&amp;Bericht speichern…</translation>
    </message>
    <message>
        <source>Launch monitors done</source>
        <translation>Fertige Launch-Monitore</translation>
    </message>
</context>
<context>
    <name>app::Program</name>
    <message>
        <source>Use the built-in simulated launch monitors instead of Bluetooth.</source>
        <translation>Die eingebauten simulierten Launch-Monitore statt Bluetooth verwenden.</translation>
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
        <source>This build has no Bluetooth backend; --simulate uses the simulated launch monitors.</source>
        <translation>Diese Version hat kein Bluetooth-Backend; --simulate verwendet die simulierten Launch-Monitore.</translation>
    </message>
    <message>
        <source>This build has no Bluetooth backend: these are the simulated launch monitors.</source>
        <translation>Diese Version hat kein Bluetooth-Backend: Dies sind die simulierten Launch-Monitore.</translation>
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
    <message>
        <source>With --simulate: a venue of &lt;count&gt; launch monitors instead of the demo&apos;s, a few of which fail as a range&apos;s do (a wrong password, out of range, busy).</source>
        <translation>Mit --simulate: eine Anlage mit &lt;anzahl&gt; Launch-Monitoren statt der Demo-Geräte, von denen einige scheitern, wie es auf einer Anlage vorkommt (ein falsches Passwort, außer Reichweite, belegt).</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>Cannot write the diagnostics report %1: %2</source>
        <translation>Der Diagnosebericht %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 line %2: %3</source>
        <translation>%1 Zeile %2: %3</translation>
    </message>
    <message>
        <source>The password in %1</source>
        <translation>Das Passwort in %1</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation>Passwort für %1: </translation>
    </message>
    <message>
        <source>The password</source>
        <translation>Das Passwort</translation>
    </message>
    <message>
        <source>looking for launch monitors...</source>
        <translation>Suche nach Launch-Monitoren …</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>PAIRED</source>
        <translation>GEKOPPELT</translation>
    </message>
    <message>
        <source>SIGNAL</source>
        <translation>SIGNAL</translation>
    </message>
    <message>
        <source>pairing</source>
        <translation>koppeln</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>verbinden</translation>
    </message>
    <message>
        <source>scanning</source>
        <translation>Netzwerke suchen</translation>
    </message>
    <message>
        <source>DEVICE</source>
        <translation>GERÄT</translation>
    </message>
    <message>
        <source>BATTERY</source>
        <translation>AKKU</translation>
    </message>
    <message>
        <source>WIFI</source>
        <translation>WLAN</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>SECURITY</source>
        <translation>SICHERHEIT</translation>
    </message>
    <message>
        <source>BARS</source>
        <translation>BALKEN</translation>
    </message>
    <message>
        <source>QUALITY</source>
        <translation>QUALITÄT</translation>
    </message>
    <message>
        <source>No launch monitor is in range.</source>
        <translation>Kein Launch-Monitor ist in Reichweite.</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>ATTEMPTS</source>
        <translation>VERSUCHE</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>ZEIT</translation>
    </message>
    <message>
        <source>MESSAGE</source>
        <translation>MELDUNG</translation>
    </message>
    <message>
        <source>No longer watching for devices.</source>
        <translation>Es wird nicht mehr nach Geräten gesucht.</translation>
    </message>
    <message>
        <source>No launch monitor named or with the id &apos;%1&apos; is in range.</source>
        <translation>Kein Launch-Monitor mit dem Namen oder der ID &apos;%1&apos; ist in Reichweite.</translation>
    </message>
    <message>
        <source>Pairing: %1</source>
        <translation>Koppeln: %1</translation>
    </message>
    <message>
        <source>Interrupted.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>attempt %1</source>
        <translation>Versuch %1</translation>
    </message>
    <message>
        <source>The launch monitor does not see the network &apos;%1&apos;. Use --force to send it anyway (a hidden network).</source>
        <translation>Der Launch-Monitor sieht das Netzwerk &apos;%1&apos; nicht. Mit --force wird es trotzdem gesendet (ein verborgenes Netzwerk).</translation>
    </message>
    <message>
        <source>joining %1</source>
        <translation>verbinden mit %1</translation>
    </message>
    <message>
        <source>The network to join.</source>
        <translation>Das Netzwerk, mit dem verbunden wird.</translation>
    </message>
    <message>
        <source>Every launch monitor the discovery pass finds.</source>
        <translation>Jeder Launch-Monitor, den die Gerätesuche findet.</translation>
    </message>
    <message>
        <source>The devices listed in a CSV file, one a line: device,ssid[,password file] (or separated by semicolons).</source>
        <translation>Die Geräte einer CSV-Datei, eines je Zeile: device,ssid[,password file] (oder durch Semikolons getrennt).</translation>
    </message>
    <message>
        <source>Send the network even when the device does not see it (a hidden network), and a password that the network&apos;s rule refuses.</source>
        <translation>Das Netzwerk auch senden, wenn das Gerät es nicht sieht (ein verborgenes Netzwerk), und ein Passwort, das die Regel des Netzwerks ablehnt.</translation>
    </message>
    <message>
        <source>Read the password from FILE (its first line).</source>
        <translation>Das Passwort aus FILE lesen (seine erste Zeile).</translation>
    </message>
    <message>
        <source>Read the password from standard input (its first line).</source>
        <translation>Das Passwort von der Standardeingabe lesen (ihre erste Zeile).</translation>
    </message>
    <message>
        <source>Provision N devices at once (default 3).</source>
        <translation>N Geräte zugleich einrichten (Vorgabe 3).</translation>
    </message>
    <message>
        <source>Try a device again N times after it was unreachable, lost its link or did not answer in time (default 2); a wrong password is never retried.</source>
        <translation>Ein Gerät N-mal erneut versuchen, wenn es nicht erreichbar war, die Verbindung verlor oder nicht rechtzeitig antwortete (Vorgabe 2); ein falsches Passwort wird nie wiederholt.</translation>
    </message>
    <message>
        <source>Wait MS milliseconds before the first retry, twice as long before each further one (default 500).</source>
        <translation>MS Millisekunden vor dem ersten erneuten Versuch warten, vor jedem weiteren doppelt so lange (Vorgabe 500).</translation>
    </message>
    <message>
        <source>Write the report to FILE, as JSON (.json) or CSV (.csv).</source>
        <translation>Den Bericht in FILE schreiben, als JSON (.json) oder CSV (.csv).</translation>
    </message>
    <message>
        <source>Use the built-in simulated launch monitors instead of Bluetooth.</source>
        <translation>Die eingebauten simulierten Launch-Monitore statt Bluetooth verwenden.</translation>
    </message>
    <message>
        <source>With --simulate: a venue of N launch monitors (1 to 1000).</source>
        <translation>Mit --simulate: eine Anlage mit N Launch-Monitoren (1 bis 1000).</translation>
    </message>
    <message>
        <source>Look for devices for N seconds (default: one discovery pass).</source>
        <translation>N Sekunden lang nach Geräten suchen (Vorgabe: ein Suchlauf).</translation>
    </message>
    <message>
        <source>Print one JSON object per line.</source>
        <translation>Ein JSON-Objekt je Zeile ausgeben (auf Englisch).</translation>
    </message>
    <message>
        <source>Print the log of every step (the GATT trace among them).</source>
        <translation>Das Protokoll jedes Schritts ausgeben (darunter die GATT-Aufzeichnung).</translation>
    </message>
    <message>
        <source>Write a diagnostics report for support to FILE at the end.</source>
        <translation>Am Ende einen Diagnosebericht für den Support in FILE schreiben.</translation>
    </message>
    <message>
        <source>Show this help; after a command, that command&apos;s.</source>
        <translation>Diese Hilfe zeigen; nach einem Befehl die des Befehls.</translation>
    </message>
    <message>
        <source>Show the help of every command.</source>
        <translation>Die Hilfe aller Befehle zeigen.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version zeigen.</translation>
    </message>
    <message>
        <source>List the launch monitors nearby.</source>
        <translation>Die Launch-Monitore in der Nähe auflisten.</translation>
    </message>
    <message>
        <source>Lists the launch monitors one discovery pass finds.</source>
        <translation>Listet die Launch-Monitore auf, die ein Suchlauf findet.</translation>
    </message>
    <message>
        <source>List the Wi-Fi networks a launch monitor sees.</source>
        <translation>Die WLAN-Netzwerke auflisten, die ein Launch-Monitor sieht.</translation>
    </message>
    <message>
        <source>Asks a launch monitor to scan for Wi-Fi networks and lists what it sees, pairing it first when it is not paired.</source>
        <translation>Lässt einen Launch-Monitor nach WLAN-Netzwerken suchen und listet auf, was er sieht; ein nicht gekoppelter wird zuerst gekoppelt.</translation>
    </message>
    <message>
        <source>Show a launch monitor&apos;s battery and Wi-Fi status.</source>
        <translation>Akku und WLAN-Status eines Launch-Monitors zeigen.</translation>
    </message>
    <message>
        <source>Shows a launch monitor&apos;s battery and Wi-Fi status, pairing it first when it is not paired.</source>
        <translation>Zeigt Akku und WLAN-Status eines Launch-Monitors; ein nicht gekoppelter wird zuerst gekoppelt.</translation>
    </message>
    <message>
        <source>Join launch monitors to a Wi-Fi network.</source>
        <translation>Launch-Monitore mit einem WLAN verbinden.</translation>
    </message>
    <message>
        <source>Joins each launch monitor to a Wi-Fi network and reports on each. The password is read from --password-file, --password-stdin or the QXPROV_PASSWORD environment variable, or typed at a prompt; it is never taken from the command line.</source>
        <translation>Verbindet jeden Launch-Monitor mit einem WLAN und berichtet über jeden. Das Passwort kommt aus --password-file, --password-stdin oder der Umgebungsvariable QXPROV_PASSWORD oder wird auf Nachfrage eingegeben; von der Befehlszeile wird es nie genommen.</translation>
    </message>
    <message>
        <source>Exit codes: 0 all done, 1 some device failed, 2 usage error (an unknown or ambiguous device included), 3 no Bluetooth adapter or the radio is off, 130 interrupted.</source>
        <translation>Rückgabewerte: 0 alles erledigt, 1 ein Gerät ist gescheitert, 2 Bedienfehler (auch ein unbekanntes oder mehrdeutiges Gerät), 3 kein Bluetooth-Adapter oder der Funk ist aus, 130 abgebrochen.</translation>
    </message>
    <message>
        <source>Show this help, or a command&apos;s.</source>
        <translation>Diese Hilfe zeigen oder die eines Befehls.</translation>
    </message>
    <message>
        <source>Usage: qxprov-cli COMMAND [OPTION...]</source>
        <translation>Aufruf: qxprov-cli COMMAND [OPTION...]</translation>
    </message>
    <message>
        <source>Puts launch monitors on a Wi-Fi network over Bluetooth LE, without a window. DEVICE is a launch monitor&apos;s name or id.</source>
        <translation>Bringt Launch-Monitore über Bluetooth LE ins WLAN, ohne Fenster. DEVICE ist der Name oder die ID eines Launch-Monitors.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <source>Options of every command:</source>
        <translation>Optionen aller Befehle:</translation>
    </message>
    <message>
        <source>&apos;qxprov-cli help COMMAND&apos; shows a command&apos;s own options as well.</source>
        <translation>&apos;qxprov-cli help COMMAND&apos; zeigt auch die eigenen Optionen eines Befehls.</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>   or:</source>
        <translation>  oder:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Try &apos;qxprov-cli help %1&apos;.</source>
        <translation>Mehr mit &apos;qxprov-cli help %1&apos;.</translation>
    </message>
    <message>
        <source>Try &apos;qxprov-cli --help&apos;.</source>
        <translation>Mehr mit &apos;qxprov-cli --help&apos;.</translation>
    </message>
    <message>
        <source>The password is not taken on the command line, where other users can read it: use --password-file FILE, --password-stdin or QXPROV_PASSWORD.</source>
        <translation>Das Passwort wird nicht auf der Befehlszeile angenommen, wo andere Benutzer es lesen können: --password-file FILE, --password-stdin oder QXPROV_PASSWORD verwenden.</translation>
    </message>
    <message>
        <source>Unknown option %1.</source>
        <translation>Unbekannte Option %1.</translation>
    </message>
    <message>
        <source>%1 needs a value: %1 %2.</source>
        <translation>%1 braucht einen Wert: %1 %2.</translation>
    </message>
    <message>
        <source>%1 is given twice.</source>
        <translation>%1 ist zweimal angegeben.</translation>
    </message>
    <message>
        <source>%1 takes no value.</source>
        <translation>%1 nimmt keinen Wert.</translation>
    </message>
    <message>
        <source>Unknown command &apos;%1&apos;.</source>
        <translation>Unbekannter Befehl &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>help takes one COMMAND.</source>
        <translation>help nimmt ein COMMAND.</translation>
    </message>
    <message>
        <source>Say what to do: scan, networks, status or provision.</source>
        <translation>Was ist zu tun: scan, networks, status oder provision?</translation>
    </message>
    <message>
        <source>%1 does not take --%2.</source>
        <translation>%1 nimmt --%2 nicht.</translation>
    </message>
    <message>
        <source>%1 takes a whole number from %2 to %3.</source>
        <translation>%1 nimmt eine ganze Zahl von %2 bis %3.</translation>
    </message>
    <message>
        <source>%1 takes a whole number of at least %2.</source>
        <translation>%1 nimmt eine ganze Zahl ab %2.</translation>
    </message>
    <message>
        <source>--venue needs --simulate.</source>
        <translation>--venue braucht --simulate.</translation>
    </message>
    <message>
        <source>Give the password one way: --password-file or --password-stdin.</source>
        <translation>Das Passwort auf einem Weg angeben: --password-file oder --password-stdin.</translation>
    </message>
    <message>
        <source>scan takes no DEVICE.</source>
        <translation>scan nimmt kein DEVICE.</translation>
    </message>
    <message>
        <source>%1 takes one DEVICE.</source>
        <translation>%1 nimmt ein DEVICE.</translation>
    </message>
    <message>
        <source>provision takes DEVICE..., --all or --from FILE (one of them).</source>
        <translation>provision nimmt DEVICE..., --all oder --from FILE (eines davon).</translation>
    </message>
    <message>
        <source>provision needs --ssid NAME.</source>
        <translation>provision braucht --ssid NAME.</translation>
    </message>
    <message>
        <source>--from FILE names each device&apos;s network: --ssid goes with DEVICE... or --all.</source>
        <translation>--from FILE nennt das Netzwerk jedes Geräts: --ssid gehört zu DEVICE... oder --all.</translation>
    </message>
    <message>
        <source>--report FILE ends in .json or .csv.</source>
        <translation>--report FILE endet auf .json oder .csv.</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 is larger than 1 MiB: a plan lists one device a line.</source>
        <translation>%1 ist größer als 1 MiB: eine Geräteliste hat ein Gerät je Zeile.</translation>
    </message>
    <message>
        <source>%1 line %2: expected device%3ssid[%3password file]</source>
        <translation>%1 Zeile %2: erwartet wird device%3ssid[%3password file]</translation>
    </message>
    <message>
        <source>%1 lists no device.</source>
        <translation>%1 nennt kein Gerät.</translation>
    </message>
    <message>
        <source>warning: </source>
        <translation>Warnung: </translation>
    </message>
    <message>
        <source>Cannot write the report %1: %2</source>
        <translation>Der Bericht %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text.</source>
        <translation>%1 ist kein UTF-8-Text.</translation>
    </message>
    <message>
        <source>Cannot read the password file %1: %2</source>
        <translation>Die Passwortdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>No password on standard input.</source>
        <translation>Kein Passwort auf der Standardeingabe.</translation>
    </message>
    <message>
        <source>The password on standard input</source>
        <translation>Das Passwort auf der Standardeingabe</translation>
    </message>
    <message>
        <source>No password typed.</source>
        <translation>Kein Passwort eingegeben.</translation>
    </message>
    <message>
        <source>The password typed</source>
        <translation>Das eingegebene Passwort</translation>
    </message>
    <message>
        <source>interrupted: closing the open devices</source>
        <translation>abgebrochen: die offenen Geräte werden geschlossen</translation>
    </message>
    <message>
        <source>DEVICE is empty: give a launch monitor&apos;s name or id.</source>
        <translation>DEVICE ist leer: den Namen oder die ID eines Launch-Monitors angeben.</translation>
    </message>
    <message>
        <source>Device not connectable.</source>
        <translation>Das Gerät ist nicht verbindungsbereit.</translation>
    </message>
    <message>
        <source>%1, retrying in %2</source>
        <translation>%1, neuer Versuch in %2</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1/%2 done · %3 connected · %4 failed</source>
        <translation>%1/%2 fertig · %3 verbunden · %4 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>about %1 s left</source>
        <translation>noch etwa %1 s</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>noch etwa %1 min</translation>
    </message>
    <message>
        <source>1 attempt</source>
        <translation>1 Versuch</translation>
    </message>
    <message>
        <source>%1 attempts</source>
        <translation>%1 Versuche</translation>
    </message>
    <message>
        <source>attempt %1 of %2</source>
        <translation>Versuch %1 von %2</translation>
    </message>
    <message>
        <source>%1 connected, %2 failed</source>
        <translation>%1 verbunden, %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>in %1</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>Print nothing but the result: no progress, no totals.</source>
        <translation>Nur das Ergebnis ausgeben: kein Fortschritt, keine Summen.</translation>
    </message>
    <message>
        <source>Results in colour: auto (on a terminal, unless NO_COLOR is set), always or never.</source>
        <translation>Ergebnisse in Farbe: auto (auf einem Terminal, außer NO_COLOR ist gesetzt), always oder never.</translation>
    </message>
    <message>
        <source>--color takes auto, always or never.</source>
        <translation>--color nimmt auto, always oder never.</translation>
    </message>
    <message>
        <source>Choose one of --quiet and --verbose.</source>
        <translation>Entweder --quiet oder --verbose.</translation>
    </message>
    <message>
        <source>Interrupted after the configuration was sent: the launch monitor may be joining the network.</source>
        <translation>Unterbrochen, nachdem die Konfiguration gesendet war: Der Launch-Monitor verbindet sich womöglich mit dem Netzwerk.</translation>
    </message>
    <message>
        <source>Interrupted before its turn: nothing was sent.</source>
        <translation>Unterbrochen, bevor er an der Reihe war: Nichts wurde gesendet.</translation>
    </message>
    <message>
        <source>interrupted: closing the open devices; press Ctrl+C again to end at once, without the report</source>
        <translation>unterbrochen: Die offenen Geräte werden geschlossen; erneut Strg+C beendet sofort, ohne den Bericht</translation>
    </message>
    <message>
        <source>interrupted again: ended at once, with no table and no report; devices may be left connected</source>
        <translation>erneut unterbrochen: sofort beendet, ohne Tabelle und ohne Bericht; Geräte bleiben womöglich verbunden</translation>
    </message>
    <message>
        <source>HEX</source>
        <translation>HEX</translation>
    </message>
    <message>
        <source>The network to join by its name&apos;s bytes, in hex as &apos;networks&apos; shows them: for networks whose names show alike.</source>
        <translation>Das Netzwerk nach den Bytes seines Namens, hexadezimal wie &apos;networks&apos; sie zeigt: für Netzwerke, deren Namen gleich aussehen.</translation>
    </message>
    <message>
        <source>--ssid-hex takes the name&apos;s bytes in hex (two digits each, none of them 00).</source>
        <translation>--ssid-hex nimmt die Bytes des Namens hexadezimal (je zwei Ziffern, keines davon 00).</translation>
    </message>
    <message>
        <source>Name the network one way: --ssid or --ssid-hex.</source>
        <translation>Das Netzwerk auf eine Art nennen: --ssid oder --ssid-hex.</translation>
    </message>
    <message>
        <source>Use --ssid-hex to pick one.</source>
        <translation>Mit --ssid-hex eines davon wählen.</translation>
    </message>
    <message>
        <source>The configuration was sent.</source>
        <translation>Die Konfiguration wurde gesendet.</translation>
    </message>
</context>
<context>
    <name>models::BleWiFiNetworkDisplay</name>
    <message>
        <source>quality %1 of 255</source>
        <translation>Qualität %1 von 255</translation>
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
        <translation>verbindungsbereit</translation>
    </message>
    <message>
        <source>not connectable</source>
        <translation>nicht verbindungsbereit</translation>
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
        <source>could not be read</source>
        <translation>konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>WPA2</source>
        <translation>WPA2</translation>
    </message>
    <message>
        <source>WPA3</source>
        <translation>WPA3</translation>
    </message>
    <message>
        <source>WPA</source>
        <translation>WPA</translation>
    </message>
    <message>
        <source>WEP</source>
        <translation>WEP</translation>
    </message>
    <message>
        <source>None (open network)</source>
        <translation>Keine (offenes WLAN)</translation>
    </message>
    <message>
        <source>Connecting to Bluetooth...</source>
        <translation>Bluetooth-Verbindung wird hergestellt …</translation>
    </message>
    <message>
        <source>Error: Unable to reset app state</source>
        <translation>Fehler: Der Zustand der Anwendung lässt sich nicht zurücksetzen</translation>
    </message>
    <message>
        <source>No launch monitor was chosen. Go back and pick one.</source>
        <translation>Es wurde kein Launch-Monitor gewählt. Gehen Sie zurück und wählen Sie einen.</translation>
    </message>
    <message>
        <source>Password shown</source>
        <translation>Passwort wird angezeigt</translation>
    </message>
    <message>
        <source>Password hidden</source>
        <translation>Passwort wird verborgen</translation>
    </message>
    <message numerus="yes">
        <source>%n networks found.</source>
        <translation>
            <numerusform>%n WLAN gefunden.</numerusform>
            <numerusform>%n WLANs gefunden.</numerusform>
        </translation>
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
        <translation>Das Gerät ist nicht verbindungsbereit.</translation>
    </message>
    <message>
        <source>Pairing started. Please wait...</source>
        <translation>Kopplung gestartet. Bitte warten …</translation>
    </message>
    <message>
        <source>Pairing result = %1</source>
        <translation>Ergebnis der Kopplung: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n devices found. Enumeration completed.</source>
        <translation>
            <numerusform>%n Gerät gefunden. Suche abgeschlossen.</numerusform>
            <numerusform>%n Geräte gefunden. Suche abgeschlossen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Pairing result: %1.</source>
        <translation>Ergebnis der Kopplung: %1.</translation>
    </message>
</context>
<context>
    <name>pages::MainPage</name>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Every message of this session, with its time (Ctrl+D)</source>
        <translation>Alle Meldungen dieser Sitzung, mit Uhrzeit (Strg+D)</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>%1  %2: %3</source>
        <translation>%1  %2: %3</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Save &amp;diagnostics…</source>
        <translation>&amp;Diagnose speichern …</translation>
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
    <message>
        <source>Set up se&amp;veral launch monitors…</source>
        <translation>Me&amp;hrere Launch-Monitore einrichten…</translation>
    </message>
</context>
<context>
    <name>pages::PairingResult</name>
    <message>
        <source>Paired</source>
        <translation>gekoppelt</translation>
    </message>
    <message>
        <source>NotReadyToPair</source>
        <translation>nicht zur Kopplung bereit</translation>
    </message>
    <message>
        <source>NotPaired</source>
        <translation>nicht gekoppelt</translation>
    </message>
    <message>
        <source>AlreadyPaired</source>
        <translation>bereits gekoppelt</translation>
    </message>
    <message>
        <source>ConnectionRejected</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>TooManyConnections</source>
        <translation>zu viele Verbindungen</translation>
    </message>
    <message>
        <source>HardwareFailure</source>
        <translation>Hardwarefehler</translation>
    </message>
    <message>
        <source>AuthenticationTimeout</source>
        <translation>Zeitüberschreitung bei der Authentifizierung</translation>
    </message>
    <message>
        <source>AuthenticationNotAllowed</source>
        <translation>Authentifizierung nicht erlaubt</translation>
    </message>
    <message>
        <source>AuthenticationFailure</source>
        <translation>Authentifizierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>NoSupportedProfiles</source>
        <translation>keine unterstützten Profile</translation>
    </message>
    <message>
        <source>ProtectionLevelCouldNotBeMet</source>
        <translation>Schutzstufe nicht erreichbar</translation>
    </message>
    <message>
        <source>AccessDenied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>InvalidCeremonyData</source>
        <translation>ungültige Kopplungsdaten</translation>
    </message>
    <message>
        <source>PairingCanceled</source>
        <translation>Kopplung abgebrochen</translation>
    </message>
    <message>
        <source>OperationAlreadyInProgress</source>
        <translation>es läuft bereits eine Kopplung</translation>
    </message>
    <message>
        <source>RequiredHandlerNotRegistered</source>
        <translation>kein Kopplungsdienst registriert</translation>
    </message>
    <message>
        <source>RejectedByHandler</source>
        <translation>vom Kopplungsdienst abgelehnt</translation>
    </message>
    <message>
        <source>RemoteDeviceHasAssociation</source>
        <translation>das Gerät ist mit einem anderen Computer gekoppelt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>pages::PairingResultWords</name>
    <message>
        <source>paired</source>
        <translation>gekoppelt</translation>
    </message>
    <message>
        <source>not ready to pair</source>
        <translation>nicht zur Kopplung bereit</translation>
    </message>
    <message>
        <source>not paired</source>
        <translation>nicht gekoppelt</translation>
    </message>
    <message>
        <source>already paired</source>
        <translation>bereits gekoppelt</translation>
    </message>
    <message>
        <source>connection rejected</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>too many connections</source>
        <translation>zu viele Verbindungen</translation>
    </message>
    <message>
        <source>hardware failure</source>
        <translation>Hardwarefehler</translation>
    </message>
    <message>
        <source>authentication timed out</source>
        <translation>Zeitüberschreitung bei der Authentifizierung</translation>
    </message>
    <message>
        <source>authentication not allowed</source>
        <translation>Authentifizierung nicht erlaubt</translation>
    </message>
    <message>
        <source>authentication failed</source>
        <translation>Authentifizierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>no supported profiles</source>
        <translation>keine unterstützten Profile</translation>
    </message>
    <message>
        <source>protection level could not be met</source>
        <translation>Schutzstufe nicht erreichbar</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>invalid pairing data</source>
        <translation>ungültige Kopplungsdaten</translation>
    </message>
    <message>
        <source>pairing cancelled</source>
        <translation>Kopplung abgebrochen</translation>
    </message>
    <message>
        <source>a pairing is already in progress</source>
        <translation>es läuft bereits eine Kopplung</translation>
    </message>
    <message>
        <source>no pairing handler registered</source>
        <translation>kein Kopplungsdienst registriert</translation>
    </message>
    <message>
        <source>rejected by the pairing handler</source>
        <translation>vom Kopplungsdienst abgelehnt</translation>
    </message>
    <message>
        <source>the device is paired with another computer</source>
        <translation>das Gerät ist mit einem anderen Computer gekoppelt</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>pages::PasswordField</name>
    <message>
        <source>Password shown</source>
        <translation>Passwort wird angezeigt</translation>
    </message>
</context>
<context>
    <name>pages::Venue</name>
    <message>
        <source>&amp;Start discovery</source>
        <translation>&amp;Suche starten</translation>
    </message>
    <message numerus="yes">
        <source>%n launch monitors found.</source>
        <translation>
            <numerusform>%n Launch-Monitor gefunden.</numerusform>
            <numerusform>%n Launch-Monitore gefunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>No longer watching for devices.</source>
        <translation>Es wird nicht mehr nach Geräten gesucht.</translation>
    </message>
    <message>
        <source>Type a network name or list the networks</source>
        <translation>Netzwerknamen eingeben oder Netzwerke auflisten</translation>
    </message>
    <message>
        <source>Launch monitors at once</source>
        <translation>Launch-Monitore gleichzeitig</translation>
    </message>
    <message>
        <source>%v of %m done</source>
        <translation>%v von %m fertig</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n selected</source>
        <translation>
            <numerusform>%1 von %n ausgewählt</numerusform>
            <numerusform>%1 von %n ausgewählt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Set &amp;up %n launch monitors</source>
        <translation>
            <numerusform>%n Launch-Monitor &amp;einrichten</numerusform>
            <numerusform>%n Launch-Monitore &amp;einrichten</numerusform>
        </translation>
    </message>
    <message>
        <source>Device watcher stopped.</source>
        <translation>Gerätesuche beendet.</translation>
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
        <source>Asking %1 which networks it sees…</source>
        <translation>%1 wird gefragt, welche Netzwerke er sieht…</translation>
    </message>
    <message numerus="yes">
        <source>%1 sees %n networks.</source>
        <translation>
            <numerusform>%1 sieht %n Netzwerk.</numerusform>
            <numerusform>%1 sieht %n Netzwerke.</numerusform>
        </translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message numerus="yes">
        <source>Setting up %n launch monitors…</source>
        <translation>
            <numerusform>%n Launch-Monitor wird eingerichtet…</numerusform>
            <numerusform>%n Launch-Monitore werden eingerichtet…</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopping: no further launch monitor is started.</source>
        <translation>Wird angehalten: kein weiterer Launch-Monitor wird begonnen.</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>Wird gekoppelt</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindung wird aufgebaut</translation>
    </message>
    <message>
        <source>Scanning for networks</source>
        <translation>Sucht nach Netzwerken</translation>
    </message>
    <message>
        <source>Joining %1</source>
        <translation>Verbindet sich mit %1</translation>
    </message>
    <message>
        <source>%1 Trying again in %2 s.</source>
        <translation>%1 Neuer Versuch in %2 s.</translation>
    </message>
    <message>
        <source>%1 (attempt %2)</source>
        <translation>%1 (Versuch %2)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Stopped; it has the configuration</source>
        <translation>Angehalten; er hat die Konfiguration</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>%1 von %2 fertig</translation>
    </message>
    <message>
        <source>Time left: working it out</source>
        <translation>Restzeit: wird ermittelt</translation>
    </message>
    <message>
        <source>Time left: about %1</source>
        <translation>Restzeit: etwa %1</translation>
    </message>
    <message>
        <source>%1 connected, %2 failed, %3 stopped</source>
        <translation>%1 verbunden, %2 fehlgeschlagen, %3 angehalten</translation>
    </message>
    <message>
        <source>%1 connected, %2 failed</source>
        <translation>%1 verbunden, %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;JSON files (*.json)</source>
        <translation>CSV-Dateien (*.csv);;JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>Report saved to %1.</source>
        <translation>Bericht unter %1 gespeichert.</translation>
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
        <translation>Verbindung wird hergestellt</translation>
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
        <source>Cannot follow the launch monitor&apos;s Wi-Fi status: %1</source>
        <translation>Der WLAN-Status des Launch-Monitors kann nicht verfolgt werden: %1</translation>
    </message>
    <message>
        <source>the launch monitor has no such characteristic</source>
        <translation>der Launch-Monitor hat dieses Merkmal nicht</translation>
    </message>
    <message>
        <source>it does not report changes</source>
        <translation>er meldet keine Änderungen</translation>
    </message>
    <message>
        <source>Connecting to WIFI... (the launch monitor is asked every second)</source>
        <translation>WLAN-Verbindung wird hergestellt … (der Launch-Monitor wird jede Sekunde gefragt)</translation>
    </message>
    <message>
        <source>Connecting to Bluetooth...</source>
        <translation>Bluetooth-Verbindung wird hergestellt …</translation>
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
        <translation>Das Gerät sucht nach WLANs …</translation>
    </message>
    <message>
        <source>Device scanned WIFI...</source>
        <translation>Das Gerät hat nach WLANs gesucht …</translation>
    </message>
    <message>
        <source>Device failed to scan WIFI...</source>
        <translation>Das Gerät konnte nicht nach WLANs suchen …</translation>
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
        <translation>WLAN-Verbindung wird hergestellt …</translation>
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
    <message>
        <source>The launch monitor does not see the network &apos;%1&apos;.</source>
        <translation>Der Launch-Monitor sieht das Netzwerk &apos;%1&apos; nicht.</translation>
    </message>
    <message>
        <source>The launch monitor sees %1 networks named &apos;%2&apos;: %3.</source>
        <translation>Der Launch-Monitor sieht %1 Netzwerke namens &apos;%2&apos;: %3.</translation>
    </message>
    <message>
        <source>The launch monitor cannot report its scan: its scanner state could not be subscribed to.</source>
        <translation>Der Launch-Monitor kann seine Suche nicht melden: sein Suchstatus ließ sich nicht abonnieren.</translation>
    </message>
    <message>
        <source>Error: Unable to reset app state</source>
        <translation>Fehler: Der Zustand der Anwendung lässt sich nicht zurücksetzen</translation>
    </message>
    <message>
        <source>The launch monitor refused the pairing.</source>
        <translation>Der Launch-Monitor hat die Kopplung abgelehnt.</translation>
    </message>
    <message>
        <source>No Bluetooth adapter was found.</source>
        <translation>Es wurde kein Bluetooth-Adapter gefunden.</translation>
    </message>
</context>
<context>
    <name>provisioning::WifiRules</name>
    <message>
        <source>%1 characters</source>
        <translation>%1 Zeichen</translation>
    </message>
    <message>
        <source>%1 bytes in UTF-8</source>
        <translation>%1 Bytes in UTF-8</translation>
    </message>
    <message>
        <source>The network name &apos;%1&apos; has %2: a Wi-Fi network&apos;s name has at most 32 bytes.</source>
        <translation>Der Netzwerkname &apos;%1&apos; hat %2: der Name eines WLANs hat höchstens 32 Bytes.</translation>
    </message>
    <message>
        <source>An open network takes no password.</source>
        <translation>Ein offenes Netzwerk nimmt kein Passwort.</translation>
    </message>
    <message>
        <source>WEP networks take 5 or 13 characters, or 10 or 26 hexadecimal digits.</source>
        <translation>WEP-Netzwerke nehmen 5 oder 13 Zeichen oder 10 oder 26 Hexadezimalziffern.</translation>
    </message>
    <message>
        <source>%1 networks take 8 to 63 characters, or 64 hexadecimal digits.</source>
        <translation>%1-Netzwerke nehmen 8 bis 63 Zeichen oder 64 Hexadezimalziffern.</translation>
    </message>
    <message>
        <source>Its password has at most 64 bytes.</source>
        <translation>Sein Passwort hat höchstens 64 Bytes.</translation>
    </message>
    <message>
        <source>%1 has %2: no Wi-Fi network takes more than 64 (63 characters, or 64 hexadecimal digits).</source>
        <translation>%1 hat %2: kein WLAN nimmt mehr als 64 (63 Zeichen oder 64 Hexadezimalziffern).</translation>
    </message>
    <message>
        <source>%1 has %2, which no secured network takes: WPA1, WPA2 and WPA3 networks take 8 to 63 characters or 64 hexadecimal digits, WEP networks 5 or 13 characters or 10 or 26 hexadecimal digits, and an open network none. --force sends it anyway.</source>
        <translation>%1 hat %2, was kein gesichertes Netzwerk nimmt: WPA1-, WPA2- und WPA3-Netzwerke nehmen 8 bis 63 Zeichen oder 64 Hexadezimalziffern, WEP-Netzwerke 5 oder 13 Zeichen oder 10 oder 26 Hexadezimalziffern und ein offenes Netzwerk keines. Mit --force wird es trotzdem gesendet.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a %2 network and no password was given: use --password-file, --password-stdin or QXPROV_PASSWORD.</source>
        <translation>&apos;%1&apos; ist ein %2-Netzwerk, und es wurde kein Passwort angegeben: --password-file, --password-stdin oder QXPROV_PASSWORD verwenden.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a %2 network and the password is empty. %3</source>
        <translation>&apos;%1&apos; ist ein %2-Netzwerk, und das Passwort ist leer. %3</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a %2 network and the password has %3. %4 --force sends it anyway.</source>
        <translation>&apos;%1&apos; ist ein %2-Netzwerk, und das Passwort hat %3. %4 Mit --force wird es trotzdem gesendet.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is an open network: the password is not sent (--force sends it).</source>
        <translation>&apos;%1&apos; ist ein offenes Netzwerk: das Passwort wird nicht gesendet (mit --force schon).</translation>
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
<context>
    <name>provisioning::Outcome</name>
    <message>
        <source>%1: done.</source>
        <translation>%1: erledigt.</translation>
    </message>
    <message>
        <source>%1: in progress.</source>
        <translation>%1: läuft.</translation>
    </message>
    <message>
        <source>%1: the launch monitor is connected.</source>
        <translation>%1: Der Launch-Monitor ist verbunden.</translation>
    </message>
    <message>
        <source>%1: the launch monitor could not connect. Check the password.</source>
        <translation>%1: Der Launch-Monitor konnte sich nicht verbinden. Bitte das Passwort prüfen.</translation>
    </message>
    <message>
        <source>%1: the launch monitor could not connect. It reports: %2.</source>
        <translation>%1: Der Launch-Monitor konnte sich nicht verbinden. Er meldet: %2.</translation>
    </message>
    <message>
        <source>%1: the launch monitor does not see this network.</source>
        <translation>%1: Der Launch-Monitor sieht dieses WLAN nicht.</translation>
    </message>
    <message>
        <source>%1: the launch monitor sees several networks by this name.</source>
        <translation>%1: Der Launch-Monitor sieht mehrere WLANs mit diesem Namen.</translation>
    </message>
    <message>
        <source>%1: this network cannot take that password.</source>
        <translation>%1: Dieses WLAN kann dieses Passwort nicht annehmen.</translation>
    </message>
    <message>
        <source>%1: the launch monitor took the settings but did not say whether it connected.</source>
        <translation>%1: Der Launch-Monitor hat die Einstellungen erhalten, aber nicht gemeldet, ob er verbunden ist.</translation>
    </message>
    <message>
        <source>%1: the launch monitor disconnected before it got the settings.</source>
        <translation>%1: Der Launch-Monitor hat die Verbindung getrennt, bevor er die Einstellungen erhielt.</translation>
    </message>
    <message>
        <source>%1: the launch monitor got the settings, then disconnected.</source>
        <translation>%1: Der Launch-Monitor hat die Einstellungen erhalten und dann die Verbindung getrennt.</translation>
    </message>
    <message>
        <source>%1: the settings could not be sent to the launch monitor.</source>
        <translation>%1: Die Einstellungen konnten nicht an den Launch-Monitor gesendet werden.</translation>
    </message>
    <message>
        <source>%1: a value could not be read from the launch monitor.</source>
        <translation>%1: Ein Wert des Launch-Monitors konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1: the launch monitor sent a value that makes no sense.</source>
        <translation>%1: Der Launch-Monitor hat einen unverständlichen Wert gesendet.</translation>
    </message>
    <message>
        <source>%1: the launch monitor&apos;s reports cannot be followed.</source>
        <translation>%1: Die Meldungen des Launch-Monitors können nicht verfolgt werden.</translation>
    </message>
    <message>
        <source>%1: the launch monitor could not search for networks.</source>
        <translation>%1: Der Launch-Monitor konnte nicht nach WLANs suchen.</translation>
    </message>
    <message>
        <source>%1: the launch monitor found no networks.</source>
        <translation>%1: Der Launch-Monitor hat keine WLANs gefunden.</translation>
    </message>
    <message>
        <source>%1: the launch monitor did not answer in time.</source>
        <translation>%1: Der Launch-Monitor hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>%1: the launch monitor cannot be reached.</source>
        <translation>%1: Der Launch-Monitor ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>%1: the launch monitor refused access.</source>
        <translation>%1: Der Launch-Monitor hat den Zugriff verweigert.</translation>
    </message>
    <message>
        <source>%1: the launch monitor keeps part of its service closed.</source>
        <translation>%1: Der Launch-Monitor hält einen Teil seines Dienstes verschlossen.</translation>
    </message>
    <message>
        <source>%1: the launch monitor does not tell its battery level.</source>
        <translation>%1: Der Launch-Monitor meldet seinen Akkustand nicht.</translation>
    </message>
    <message>
        <source>%1: this device is not a launch monitor.</source>
        <translation>%1: Dieses Gerät ist kein Launch-Monitor.</translation>
    </message>
    <message>
        <source>%1: the launch monitor is not connected over Bluetooth.</source>
        <translation>%1: Der Launch-Monitor ist nicht über Bluetooth verbunden.</translation>
    </message>
    <message>
        <source>%1: the previous connection could not be closed. Try again.</source>
        <translation>%1: Die vorige Verbindung konnte nicht geschlossen werden. Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>%1: the launch monitor takes no connections now.</source>
        <translation>%1: Der Launch-Monitor nimmt gerade keine Verbindungen an.</translation>
    </message>
    <message>
        <source>%1: the launch monitor refused the pairing.</source>
        <translation>%1: Der Launch-Monitor hat die Kopplung abgelehnt.</translation>
    </message>
    <message>
        <source>%1: the launch monitor is not in range.</source>
        <translation>%1: Der Launch-Monitor ist nicht in Reichweite.</translation>
    </message>
    <message>
        <source>%1: Bluetooth is off. Switch it on and try again.</source>
        <translation>%1: Bluetooth ist ausgeschaltet. Bitte einschalten und erneut versuchen.</translation>
    </message>
    <message>
        <source>%1: no Bluetooth adapter was found.</source>
        <translation>%1: Es wurde kein Bluetooth-Adapter gefunden.</translation>
    </message>
    <message>
        <source>%1: cancelled.</source>
        <translation>%1: abgebrochen.</translation>
    </message>
</context>
</TS>
