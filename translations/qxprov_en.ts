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
</TS>
