<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>servers</name>
    <message numerus="yes">
        <source>Subscription · %n server(s)</source>
        <translation><numerusform>Subscription · %n server</numerusform><numerusform>Subscription · %n servers</numerusform></translation>
    </message>
</context>
</TS>
