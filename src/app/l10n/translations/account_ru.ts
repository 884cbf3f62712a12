<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>account</name>
    <message>
        <source>Couldn't load keys (%1)</source>
        <translation>Ключи не загрузились (%1)</translation>
    </message>
    <message>
        <source>Couldn't load plans (%1)</source>
        <translation>Тарифы не загрузились (%1)</translation>
    </message>
    <message>
        <source>Couldn't load locations (%1)</source>
        <translation>Локации не загрузились (%1)</translation>
    </message>
    <message>
        <source>Couldn't create payment (%1)</source>
        <translation>Оплата не создалась (%1)</translation>
    </message>
    <message>
        <source>Promo code wasn't applied (%1)</source>
        <translation>Промокод не применился (%1)</translation>
    </message>
    <message>
        <source>Couldn't change the country (%1)</source>
        <translation>Страна не сменилась (%1)</translation>
    </message>
    <message>
        <source>Couldn't get the account link (%1)</source>
        <translation>Ссылка в кабинет не получена (%1)</translation>
    </message>
    <message>
        <source>Sign-in failed (%1)</source>
        <translation>Вход не удался (%1)</translation>
    </message>
    <message>
        <source>Sign-in wasn't confirmed within 10 minutes – tap “Sign in” again</source>
        <translation>Вход не подтверждён за 10 минут – нажмите «Войти» ещё раз</translation>
    </message>
    <message>
        <source>Key country: %1</source>
        <translation>Страна ключа: %1</translation>
    </message>
    <message>
        <source>Signed in as %1</source>
        <translation>Вы вошли как %1</translation>
    </message>
    <message>
        <source>Sign-in failed: %1</source>
        <translation>Вход не удался: %1</translation>
    </message>
    <message>
        <source>SBP</source>
        <translation>СБП</translation>
    </message>
    <message>
        <source>Bank card</source>
        <translation>Банковская карта</translation>
    </message>
</context>
</TS>
