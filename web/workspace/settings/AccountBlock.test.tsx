import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { generatedAvatar } from '../kit';
import { AccountAvatar } from './AccountBlock';

afterEach(cleanup);

describe('the account avatar', () => {
  it('falls back to the identicon once when the picture fails, and never retries it', () => {
    render(
      <AccountAvatar
        user={{ id: 'u1', email: 'ada@example.com', avatarUrl: 'https://cdn.example/a.png' }}
        size={72}
      />,
    );
    const image = screen.getByRole('img') as HTMLImageElement;
    expect(image.src).toBe('https://cdn.example/a.png');
    fireEvent.error(image);
    const identicon = generatedAvatar('ada@example.com', 96);
    expect(image.getAttribute('src')).toBe(identicon);
    // A failing identicon is left as it is: no loop between the two.
    fireEvent.error(image);
    expect(image.getAttribute('src')).toBe(identicon);
  });

  it('draws the identicon of the id when there is neither picture nor email', () => {
    render(<AccountAvatar user={{ id: 'u1' }} size={48} />);
    expect(screen.getByRole('img').getAttribute('src')).toBe(generatedAvatar('u1', 96));
  });
});
