<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>probe</name>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message numerus="yes">
        <source>%n server(s)</source>
        <translation><numerusform>%n сервер</numerusform><numerusform>%n сервера</numerusform><numerusform>%n серверов</numerusform></translation>
    </message>
</context>
<context>
    <name>servers</name>
    <message>
        <source>Untitled</source>
        <translation>Проба без имени</translation>
    </message>
</context>
</TS>
