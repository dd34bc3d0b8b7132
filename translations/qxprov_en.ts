<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>pages::Configure</name>
    <message numerus="yes">
        <source>%n networks found.</source>
        <translation>
            <numerusform>%n network found.</numerusform>
            <numerusform>%n networks found.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pages::Discover</name>
    <message numerus="yes">
        <source>%n devices found. Enumeration completed.</source>
        <translation>
            <numerusform>%n device found. Enumeration completed.</numerusform>
            <numerusform>%n devices found. Enumeration completed.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pages::Venue</name>
    <message numerus="yes">
        <source>%n launch monitors found.</source>
        <translation>
            <numerusform>%n launch monitor found.</numerusform>
            <numerusform>%n launch monitors found.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n selected</source>
        <translation>
            <numerusform>%1 of %n selected</numerusform>
            <numerusform>%1 of %n selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Set &amp;up %n launch monitors</source>
        <translation>
            <numerusform>Set &amp;up %n launch monitor</numerusform>
            <numerusform>Set &amp;up %n launch monitors</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 sees %n networks.</source>
        <translation>
            <numerusform>%1 sees %n network.</numerusform>
            <numerusform>%1 sees %n networks.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Setting up %n launch monitors…</source>
        <translation>
            <numerusform>Setting up %n launch monitor…</numerusform>
            <numerusform>Setting up %n launch monitors…</numerusform>
        </translation>
    </message>
</context>
</TS>
