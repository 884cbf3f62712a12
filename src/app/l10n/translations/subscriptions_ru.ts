<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>subscriptions</name>
    <message>
        <source>Subscription</source>
        <translation>Подписка</translation>
    </message>
    <message>
        <source>The subscription has no supported servers.</source>
        <translation>В подписке нет ни одного поддерживаемого сервера.</translation>
    </message>
    <message>
        <source>The server returned the subscription as %1 – the app can&apos;t read this format. See Settings → Logs for details.</source>
        <translation>Сервер вернул подписку как %1 – такой формат приложение не читает. Подробности в «Настройки → Логи».</translation>
    </message>
    <message>
        <source>The subscription is larger than %1 MiB – the app doesn&apos;t load subscriptions this large.</source>
        <translation>Подписка больше %1 МиБ – такие большие подписки приложение не загружает.</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>пусто</translation>
    </message>
    <message>
        <source>unknown format</source>
        <translation>неизвестный формат</translation>
    </message>
</context>
</TS>
