<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>common</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation><numerusform>%n day</numerusform><numerusform>%n days</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription “%1”: %n server(s)</source>
        <translation><numerusform>Subscription “%1”: %n server</numerusform><numerusform>Subscription “%1”: %n servers</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription updated: %n server(s)</source>
        <translation><numerusform>Subscription updated: %n server</numerusform><numerusform>Subscription updated: %n servers</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription · %n server(s)</source>
        <translation><numerusform>Subscription · %n server</numerusform><numerusform>Subscription · %n servers</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation><numerusform>in %n minute</numerusform><numerusform>in %n minutes</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n hour(s)</source>
        <translation><numerusform>in %n hour</numerusform><numerusform>in %n hours</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n day(s)</source>
        <translation><numerusform>in %n day</numerusform><numerusform>in %n days</numerusform></translation>
    </message>
</context>
</TS>
