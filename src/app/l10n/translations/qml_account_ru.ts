<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>account</name>
    <message>
        <source>%1 GB</source>
        <translation>%1 ГБ</translation>
    </message>
    <message>
        <source>%1: from %2 ₽ – choose a longer plan or another method.</source>
        <translation>%1: от %2 ₽ – выберите срок подольше или другой способ.</translation>
    </message>
    <message>
        <source>Account keys will be removed from this device. Keys you added manually will stay.</source>
        <translation>Ключи аккаунта пропадут с этого устройства. Ключи, добавленные вручную, останутся.</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Аккаунт</translation>
    </message>
    <message>
        <source>Ad key, referrals, profile</source>
        <translation>Рекламный ключ, рефералы, профиль</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Bank card</source>
        <translation>Банковская карта</translation>
    </message>
    <message>
        <source>Buy a key</source>
        <translation>Купить ключ</translation>
    </message>
    <message>
        <source>By latency from this device</source>
        <translation>По задержке с этого устройства</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Couldn't load plans: %1</source>
        <translation>Не удалось загрузить тарифы: %1</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Страна</translation>
    </message>
    <message>
        <source>Creates a new key with the promo code's duration and traffic. Each promo code can be used once per account.</source>
        <translation>Создаст новый ключ на срок и трафик промокода. Один промокод – один раз на аккаунт.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Срок</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>Самая быстрая</translation>
    </message>
    <message>
        <source>If you paid, the key will appear automatically once the payment goes through. If not, please try again.</source>
        <translation>Если вы оплатили, ключ появится сам, как только платёж дойдёт. Если нет – попробуйте ещё раз.</translation>
    </message>
    <message>
        <source>Key %1</source>
        <translation>Ключ %1</translation>
    </message>
    <message>
        <source>Key renewed</source>
        <translation>Ключ продлён</translation>
    </message>
    <message>
        <source>Keys update automatically</source>
        <translation>Ключи обновляются сами</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Ключи</translation>
    </message>
    <message>
        <source>Keys, renewal and payment</source>
        <translation>Ключи, продление и оплата</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Загружаем…</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Локация</translation>
    </message>
    <message>
        <source>No keys yet – buy your first one and it will appear in “Servers” right away.</source>
        <translation>Ключей пока нет – купите первый, он сразу появится в «Серверах».</translation>
    </message>
    <message>
        <source>No other countries yet</source>
        <translation>Других стран пока нет</translation>
    </message>
    <message>
        <source>Open console</source>
        <translation>Открыть консоль</translation>
    </message>
    <message>
        <source>Open payment again</source>
        <translation>Открыть оплату снова</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Оплачено</translation>
    </message>
    <message>
        <source>Pay %1</source>
        <translation>Оплатить %1</translation>
    </message>
    <message>
        <source>Pay in the window that opened and come back here – the key will appear automatically.</source>
        <translation>Оплатите в открывшемся окне и вернитесь сюда – ключ появится сам.</translation>
    </message>
    <message>
        <source>Pay</source>
        <translation>Оплатить</translation>
    </message>
    <message>
        <source>Payment not confirmed</source>
        <translation>Оплата не подтвердилась</translation>
    </message>
    <message>
        <source>Payment opens on the secure checkout page.</source>
        <translation>Оплата откроется на защищённой странице кассы.</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Оплата</translation>
    </message>
    <message>
        <source>Promo code applied</source>
        <translation>Промокод применён</translation>
    </message>
    <message>
        <source>Promo code</source>
        <translation>Промокод</translation>
    </message>
    <message>
        <source>Purchased keys will appear here automatically</source>
        <translation>Купленные ключи появятся здесь сами</translation>
    </message>
    <message>
        <source>Redeem promo code</source>
        <translation>Активировать промокод</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Renew key</source>
        <translation>Продлить ключ</translation>
    </message>
    <message>
        <source>Renew</source>
        <translation>Продлить</translation>
    </message>
    <message>
        <source>SBP</source>
        <translation>СБП</translation>
    </message>
    <message>
        <source>Servers in the subscription change right away. If the VPN is on, we reconnect automatically.</source>
        <translation>Серверы в подписке сменятся сразу. Если VPN включён, переподключимся сами.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Войти в аккаунт</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Выйти из аккаунта</translation>
    </message>
    <message>
        <source>Sign out?</source>
        <translation>Выйти из аккаунта?</translation>
    </message>
    <message>
        <source>The new expiry date is already in the app.</source>
        <translation>Новый срок уже в приложении.</translation>
    </message>
    <message>
        <source>Unlimited traffic</source>
        <translation>Без лимита трафика</translation>
    </message>
    <message>
        <source>Updating keys…</source>
        <translation>Обновляем ключи…</translation>
    </message>
    <message>
        <source>Waiting for payment</source>
        <translation>Ждём оплату</translation>
    </message>
    <message>
        <source>Your key and link stay the same</source>
        <translation>Ключ и ссылка останутся прежними</translation>
    </message>
    <message>
        <source>Your new key is already in “Servers” – you can connect.</source>
        <translation>Новый ключ уже в «Серверах» – можно подключаться.</translation>
    </message>
    <message>
        <source>save %1%</source>
        <translation>выгода %1%</translation>
    </message>
    <message>
        <source>Sign out</source>
        <comment>dialog</comment>
        <translation>Выйти</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation><numerusform>%n день</numerusform><numerusform>%n дня</numerusform><numerusform>%n дней</numerusform></translation>
    </message>
</context>
</TS>
