<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>common</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation><numerusform>%n день</numerusform><numerusform>%n дня</numerusform><numerusform>%n дней</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription “%1”: %n server(s)</source>
        <translation><numerusform>Подписка «%1»: %n сервер</numerusform><numerusform>Подписка «%1»: %n сервера</numerusform><numerusform>Подписка «%1»: %n серверов</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription updated: %n server(s)</source>
        <translation><numerusform>Подписка обновлена: %n сервер</numerusform><numerusform>Подписка обновлена: %n сервера</numerusform><numerusform>Подписка обновлена: %n серверов</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Subscription · %n server(s)</source>
        <translation><numerusform>Подписка · %n сервер</numerusform><numerusform>Подписка · %n сервера</numerusform><numerusform>Подписка · %n серверов</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation><numerusform>через %n минуту</numerusform><numerusform>через %n минуты</numerusform><numerusform>через %n минут</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n hour(s)</source>
        <translation><numerusform>через %n час</numerusform><numerusform>через %n часа</numerusform><numerusform>через %n часов</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>in %n day(s)</source>
        <translation><numerusform>через %n день</numerusform><numerusform>через %n дня</numerusform><numerusform>через %n дней</numerusform></translation>
    </message>
</context>
</TS>
